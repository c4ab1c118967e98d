#pragma once

#include <chrono>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace folivant {

// Receives a conversion's result text piece by piece, so that a large page is never held whole.
class TextSink {
public:
    virtual ~TextSink() = default;
    virtual void Append(std::string_view text) = 0;
};

// What one conversion may spend and produce: the budget of a small content part. Tests pass
// smaller limits to reach one quickly.
struct ConversionLimits {
    // Processor time of the converting thread, parsing and transformation together: a busy
    // machine slows a conversion down without making it fail.
    std::chrono::milliseconds time{10000};
    // Everything the parser and the processor hold at once: source tree, result tree, strings.
    std::size_t memoryBytes = std::size_t{1} << 30;
    // The page's text.
    std::size_t pageBytes = std::size_t{256} << 20;
};

// The limits for a content part of `contentBytes` on a machine of `machineMemory` bytes: the
// defaults above while they hold it, and past that, time and memory in proportion to the part's
// own bytes, never to what its entities or repeats expand to. The memory stays within half of
// the machine's, yet never below the default.
ConversionLimits LimitsForContent(std::size_t contentBytes, std::size_t machineMemory);

// Applies the XSLT 1.0 `stylesheet` to an OpenDocument content part and returns the result's
// serialisation (UTF-8). Any error reported by the parser or the transformation is a Failure, as
// is a conversion that passes one of its `limits` (without them, LimitsForContent on this
// machine); the Failure's reason says which. No external entity, DTD or network resource is ever
// read.
std::string ConvertContent(std::string_view content, std::string_view stylesheet,
                           const std::optional<ConversionLimits>& limits = std::nullopt);

// The same for the content part stored at `contentPath`, its result written into `result`.
void ConvertContentFile(const std::string& contentPath, std::string_view stylesheet,
                        TextSink& result,
                        const std::optional<ConversionLimits>& limits = std::nullopt);

}  // namespace folivant
