#pragma once

#include <stdexcept>
#include <string>

namespace folivant {

// Why a failure happened, for the tests and for whoever reads the text: the user is shown the
// command's own message whatever the reason.
enum class FailureReason {
    Other,
    NotWellFormed,      // the parser refused the content, or its encoding is not supported
    EntityExpansion,    // an entity loop, or entities that expand beyond the parser's limit
    TooDeep,            // elements nested deeper than the conversion allows
    TooManyAttributes,  // a start tag or an element's declared defaults with too many attributes
    MemoryBudget,       // the conversion would outgrow its memory budget
    RepeatLimit,        // a run of spaces or a cell repeat beyond the stylesheet's limit
    ContentTooLarge,    // the content part is larger than the conversion reads
    PageTooLarge,       // the page would be larger than the conversion writes
    TimeLimit,          // the conversion ran past its time limit
    TransformationError,
    StylesheetError,
};

// The reason's name, for reports and test output.
constexpr const char* NameOf(FailureReason reason) {
    switch (reason) {
        case FailureReason::Other:
            return "other";
        case FailureReason::NotWellFormed:
            return "not well-formed";
        case FailureReason::EntityExpansion:
            return "entity expansion";
        case FailureReason::TooDeep:
            return "too deep";
        case FailureReason::TooManyAttributes:
            return "too many attributes";
        case FailureReason::MemoryBudget:
            return "memory budget";
        case FailureReason::RepeatLimit:
            return "repeat limit";
        case FailureReason::ContentTooLarge:
            return "content too large";
        case FailureReason::PageTooLarge:
            return "page too large";
        case FailureReason::TimeLimit:
            return "time limit";
        case FailureReason::TransformationError:
            return "transformation error";
        case FailureReason::StylesheetError:
            return "stylesheet error";
    }
    return "unknown";
}

// A failure a command expects and reports; the text is UTF-8.
class Failure : public std::runtime_error {
public:
    explicit Failure(const std::string& what, FailureReason reason = FailureReason::Other)
        : std::runtime_error(what), reason_(reason) {}

    FailureReason reason() const { return reason_; }

private:
    FailureReason reason_;
};

}  // namespace folivant
