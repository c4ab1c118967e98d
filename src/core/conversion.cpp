/*
 * Turns an XML content part into text through an XSLT stylesheet, under limits on memory,
 * processor time and the shapes that make libxml2 slow. InitialiseLibraries runs once per process
 * and installs the counted allocator, the parser and the entity loader that refuses everything.
 * Each call then builds one Conversion, whose constructor starts the budget and the error
 * collector and compiles the stylesheet. Parse then checks the size, decodes the bytes to UTF-8,
 * pre-checks attribute counts and parses under a ParseGuard. Run transforms the tree and
 * serializes the result page by page.
 */
#include "folivant/conversion.h"

#include <cstdarg>
#include <cstdio>
#include <memory>
#include <optional>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <libxml/SAX2.h>
#include <libxml/encoding.h>
#include <libxml/parser.h>
#include <libxml/parserInternals.h>
#include <libxml/xmlerror.h>
#include <libxslt/security.h>
#include <libxslt/transform.h>
#include <libxslt/xsltInternals.h>
#include <libxslt/xsltutils.h>

#include "folivant/failure.h"
#include "folivant/unique_fd.h"

#include "content_guard.h"
#include "conversion_budget.h"
#include "result_serializer.h"

namespace folivant {
namespace {

// Far beyond any real document (a 20,000-page book has a 125 MB content part); it also bounds
// the limits that grow with the part.
constexpr std::size_t kMaxContentBytes = std::size_t{256} << 20;

// The stylesheet ends a transformation with a message that starts so when a repeat count is
// beyond what a page can show.
constexpr std::string_view kRepeatLimitMessage = "Repeat limit:";

// Internal entities are substituted (their text belongs to the document); external ones, the
// external DTD subset and external parameter entities are refused by the entity loader, and
// nothing is fetched from the network. The content is always given to the parser as UTF-8.
constexpr int kContentParseOptions = XML_PARSE_NOENT | XML_PARSE_NONET | XML_PARSE_IGNORE_ENC;
// The stylesheet is parsed without entity substitution or a forced encoding; only network access
// is refused.
constexpr int kStylesheetParseOptions = XML_PARSE_NONET;

// Deleters that let unique_ptr release each libxml2 and libxslt object with the library's own free
// function.
struct DocFree {
    void operator()(xmlDoc* doc) const { xmlFreeDoc(doc); }
};
struct ParserFree {
    void operator()(xmlParserCtxt* parser) const { xmlFreeParserCtxt(parser); }
};
struct StylesheetFree {
    void operator()(xsltStylesheet* style) const { xsltFreeStylesheet(style); }
};
struct ContextFree {
    void operator()(xsltTransformContext* context) const { xsltFreeTransformContext(context); }
};
struct SecurityFree {
    void operator()(xsltSecurityPrefs* prefs) const { xsltFreeSecurityPrefs(prefs); }
};
using Doc = std::unique_ptr<xmlDoc, DocFree>;

// Installed for the whole process, so every external entity, DTD subset or parameter entity that
// either parse asks for gets no input.
xmlParserInputPtr RefuseExternalEntity(const char*, const char*, xmlParserCtxtPtr) {
    return nullptr;
}

void InitialiseLibraries() {
    // A function-local static runs its initialiser once, even when several threads convert at
    // once. xmlMemSetup runs inside Install before xmlInitParser, so the library's allocations go
    // through the counted functions from the start.
    static const bool initialised = [] {
        ConversionBudget::Install();
        xmlInitParser();
        xmlSetExternalEntityLoader(RefuseExternalEntity);
        return true;
    }();
    (void)initialised;
}

// Collects the first error that the parser or the processor reports on this thread. Warnings
// (such as a refused external entity) are not failures, nor is what makes a document invalid
// without making it ill-formed (an xml:id that is no name or is given twice): nothing is
// validated.
class ErrorCollector {
public:
    // Handlers stay installed until the destructor clears them, so the collector must outlive
    // every parse and transformation it watches.
    ErrorCollector() {
        xmlSetStructuredErrorFunc(this, &ErrorCollector::OnStructuredError);
        xsltSetGenericErrorFunc(this, &ErrorCollector::OnProcessorError);
    }
    ~ErrorCollector() {
        xmlSetStructuredErrorFunc(nullptr, nullptr);
        xsltSetGenericErrorFunc(nullptr, nullptr);
    }
    ErrorCollector(const ErrorCollector&) = delete;
    ErrorCollector& operator=(const ErrorCollector&) = delete;

    // A transformation context reports through its own handler rather than the generic one, so
    // each new context has to be watched separately.
    void Watch(xsltTransformContext* context) {
        xsltSetTransformErrorFunc(context, this, &ErrorCollector::OnProcessorError);
    }

    bool Failed() const { return failed_; }
    int code() const { return code_; }
    const std::string& message() const { return message_; }

    void ThrowIfFailed(const char* stage, FailureReason reason) const {
        if (failed_) {
            throw Failure(std::string(stage) + ": " + message_, reason);
        }
    }

private:
    // Later reports are dropped, so ThrowIfFailed and the reason mapping both see the first error.
    void Record(int code, std::string message) {
        if (!failed_) {
            failed_ = true;
            code_ = code;
            message_ = std::move(message);
        }
    }

    static void OnStructuredError(void* self, xmlErrorPtr error) {
        if (error != nullptr && error->level >= XML_ERR_ERROR && error->domain != XML_FROM_VALID &&
            error->domain != XML_FROM_DTD) {
            static_cast<ErrorCollector*>(self)->Record(
                error->code, error->message != nullptr ? error->message : "error");
        }
    }

    // Processor messages carry no code, so XML_ERR_OK is recorded and only the text decides the
    // reason. Text longer than 511 characters is cut off.
    static void OnProcessorError(void* self, const char* format, ...) {
        char text[512];
        va_list arguments;
        va_start(arguments, format);
        std::vsnprintf(text, sizeof text, format, arguments);
        va_end(arguments);
        static_cast<ErrorCollector*>(self)->Record(XML_ERR_OK, text);
    }

    bool failed_ = false;
    int code_ = XML_ERR_OK;
    std::string message_;
};

void CheckContentSize(std::size_t bytes) {
    if (bytes > kMaxContentBytes) {
        throw Failure("content.xml is larger than " + std::to_string(kMaxContentBytes) + " bytes",
                      FailureReason::ContentTooLarge);
    }
}

// Errors are checked after both reading and compiling. When compiling fails, `doc` still owns the
// tree and frees it. A null document from reading reaches xsltParseStylesheetDoc and ends as "not
// a stylesheet".
std::unique_ptr<xsltStylesheet, StylesheetFree> CompileStylesheet(std::string_view text,
                                                                  const ErrorCollector& errors) {
    Doc doc(xmlReadMemory(text.data(), static_cast<int>(text.size()), "stylesheet.xsl", nullptr,
                          kStylesheetParseOptions));
    errors.ThrowIfFailed("stylesheet", FailureReason::StylesheetError);
    std::unique_ptr<xsltStylesheet, StylesheetFree> style(xsltParseStylesheetDoc(doc.get()));
    if (style != nullptr) {
        doc.release();  // the stylesheet owns its document now
    }
    errors.ThrowIfFailed("stylesheet", FailureReason::StylesheetError);
    if (style == nullptr) {
        throw Failure("stylesheet: not a stylesheet", FailureReason::StylesheetError);
    }
    return style;
}

// The transformation may neither write files nor create folders nor use the network.
std::unique_ptr<xsltSecurityPrefs, SecurityFree> MakeSecurityPrefs() {
    std::unique_ptr<xsltSecurityPrefs, SecurityFree> prefs(xsltNewSecurityPrefs());
    for (const auto option : {XSLT_SECPREF_WRITE_FILE, XSLT_SECPREF_CREATE_DIRECTORY,
                              XSLT_SECPREF_READ_NETWORK, XSLT_SECPREF_WRITE_NETWORK}) {
        xsltSetSecurityPrefs(prefs.get(), option, xsltSecurityForbid);
    }
    return prefs;
}

// Passed to the budget, which calls it from inside an allocation. Marking the context stopped
// makes the processor stop at its next check instead of unwinding from within the allocator.
void StopTransformation(void* context) {
    static_cast<xsltTransformContext*>(context)->state = XSLT_STATE_STOPPED;
}

// libxml2 names its depth limit in the message only.
constexpr std::string_view kParserDepthMessage = "Excessive depth in document";

// For example, an error whose message starts with "Excessive depth in document" gives TooDeep,
// XML_ERR_ENTITY_LOOP gives EntityExpansion, and anything else gives NotWellFormed.
FailureReason ReasonOfParseError(int code, const std::string& message) {
    if (code == XML_ERR_ENTITY_LOOP) {
        return FailureReason::EntityExpansion;
    }
    return message.rfind(kParserDepthMessage, 0) == 0 ? FailureReason::TooDeep
                                                      : FailureReason::NotWellFormed;
}

// A message such as "Repeat limit: 5000" gives RepeatLimit; any other processor message gives
// TransformationError.
FailureReason ReasonOfProcessorError(const std::string& message) {
    return message.rfind(kRepeatLimitMessage, 0) == 0 ? FailureReason::RepeatLimit
                                                      : FailureReason::TransformationError;
}

// fstat runs on the opened descriptor, and only a regular file is read, since its size is its
// content. The size is checked before the string is allocated. The read loop handles short reads,
// and a zero return (a file that shrank) fails.
std::string ReadContentFile(const std::string& path) {
    const UniqueFd file(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
    struct stat info;
    if (!file.valid() || ::fstat(file.get(), &info) != 0 || !S_ISREG(info.st_mode)) {
        throw Failure("Cannot open \"" + path + "\" as a file");
    }
    CheckContentSize(static_cast<std::size_t>(info.st_size));
    std::string bytes(static_cast<std::size_t>(info.st_size), '\0');
    std::size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t got = ::read(file.get(), bytes.data() + done, bytes.size() - done);
        if (got <= 0) {
            throw Failure("Cannot read \"" + path + "\"");
        }
        done += static_cast<std::size_t>(got);
    }
    return bytes;
}

// One conversion: the budget and the error handlers cover every step of it.
class Conversion {
public:
    // Members are initialized in declaration order: budget_ first, so compiling counts against it,
    // and errors_ before style_, whose initializer reports into it.
    Conversion(std::string_view stylesheet, const ConversionLimits& limits)
        : budget_(limits.memoryBytes, limits.time),
          pageBytes_(limits.pageBytes),
          style_(CompileStylesheet(stylesheet, errors_)) {}

    // Decoding comes before the attribute check, so the check reads exactly the UTF-8 the parser
    // gets. IGNORE_ENC with the UTF-8 switch keeps the parser from re-reading the declaration. The
    // guard's scope ends before the context is freed, so the SAX handler is restored first.
    Doc Parse(std::string_view bytes) {
        CheckContentSize(bytes.size());
        if (bytes.empty()) {
            throw Failure("content.xml is empty", FailureReason::NotWellFormed);
        }
        const Utf8Content content(bytes);
        CheckAttributeCounts(content.text());
        const std::unique_ptr<xmlParserCtxt, ParserFree> parser(xmlCreateMemoryParserCtxt(
            content.text().data(), static_cast<int>(content.text().size())));
        if (parser == nullptr) {
            throw Failure("content.xml: cannot be parsed", FailureReason::MemoryBudget);
        }
        xmlCtxtUseOptions(parser.get(), kContentParseOptions);
        xmlSwitchEncoding(parser.get(), XML_CHAR_ENCODING_UTF8);
        std::optional<FailureReason> stopped;
        {
            const ParseGuard guard(*parser, budget_);
            xmlParseDocument(parser.get());
            stopped = guard.Stopped();
        }
        // The tree changes owner before any check can throw, so it is freed on every path below.
        Doc source(parser->myDoc);
        parser->myDoc = nullptr;
        // Limits are checked before errors because a stopped parse may also record an error, which
        // would otherwise come out as NotWellFormed.
        if (stopped || budget_.Exceeded()) {
            throw Failure("content.xml: beyond the conversion's limits",
                          stopped ? *stopped : *budget_.Exceeded());
        }
        errors_.ThrowIfFailed("content.xml", ReasonOfParseError(errors_.code(), errors_.message()));
        if (source == nullptr || !parser->wellFormed) {
            throw Failure("content.xml: cannot be parsed", FailureReason::NotWellFormed);
        }
        return source;
    }

    void Run(Doc source, TextSink& out) {
        const Doc result = Transform(std::move(source));
        SerializeResult(*result, out, pageBytes_);
    }

private:
    Doc Transform(Doc source) {
        // prefs is declared before context and so is destroyed after it, outliving every use the
        // context makes of it.
        const auto prefs = MakeSecurityPrefs();
        std::unique_ptr<xsltTransformContext, ContextFree> context(
            xsltNewTransformContext(style_.get(), source.get()));
        if (context == nullptr || prefs == nullptr) {
            throw Failure("transformation: out of memory", FailureReason::MemoryBudget);
        }
        xsltSetCtxtSecurityPrefs(prefs.get(), context.get());
        errors_.Watch(context.get());
        // The stop hook exists only while the stylesheet is applied. It is cleared before the
        // context is freed, so the budget never touches a freed context.
        budget_.StopWhenExceeded(StopTransformation, context.get());
        Doc result(xsltApplyStylesheetUser(style_.get(), source.get(), nullptr, nullptr, nullptr,
                                           context.get()));
        budget_.StopWhenExceeded(nullptr, nullptr);
        // The context's state is read here, since it is gone after the reset.
        const bool stopped = context->state != XSLT_STATE_OK;
        context.reset();
        source.reset();  // the result no longer needs it, and the page is made without it
        // Limits come before recorded errors because stopping may leave a message of its own.
        if (budget_.Exceeded()) {
            throw Failure("transformation: beyond the conversion's limits", *budget_.Exceeded());
        }
        errors_.ThrowIfFailed("transformation", ReasonOfProcessorError(errors_.message()));
        if (stopped || result == nullptr) {
            throw Failure("transformation: failed", FailureReason::TransformationError);
        }
        return result;
    }

    ConversionBudget budget_;
    std::size_t pageBytes_;
    ErrorCollector errors_;
    std::unique_ptr<xsltStylesheet, StylesheetFree> style_;
};

std::size_t MachineMemory() {
    // sysconf returns -1 when a value is unknown. That case yields 0, which LimitsForContent then
    // caps to.
    const long pages = ::sysconf(_SC_PHYS_PAGES);
    const long pageSize = ::sysconf(_SC_PAGESIZE);
    return pages > 0 && pageSize > 0
               ? static_cast<std::size_t>(pages) * static_cast<std::size_t>(pageSize)
               : 0;  // unknown: the default memory budget
}

// Given limits are used as they are. Otherwise, a 10 MiB part gets max(default, 10240 ms) of time
// and max(default, min(480 MiB, half of memory)) of memory.
ConversionLimits LimitsFor(std::string_view content,
                           const std::optional<ConversionLimits>& limits) {
    return limits ? *limits : LimitsForContent(content.size(), MachineMemory());
}

}  // namespace

std::string ConvertContent(std::string_view content, std::string_view stylesheet,
                           const std::optional<ConversionLimits>& limits) {
    // The sink holds the whole result in one string.
    struct StringSink : TextSink {
        void Append(std::string_view piece) override { text += piece; }
        std::string text;
    } result;
    // InitialiseLibraries must run before the Conversion exists, or the budget would see no
    // allocations. Parse, being an argument, finishes before Run starts.
    InitialiseLibraries();
    Conversion conversion(stylesheet, LimitsFor(content, limits));
    conversion.Run(conversion.Parse(content), result);
    return std::move(result.text);
}

void ConvertContentFile(const std::string& contentPath, std::string_view stylesheet,
                        TextSink& result, const std::optional<ConversionLimits>& limits) {
    InitialiseLibraries();
    std::string content = ReadContentFile(contentPath);
    Conversion conversion(stylesheet, LimitsFor(content, limits));
    Doc source = conversion.Parse(content);
    // Swapping with an empty string releases the buffer; clear would keep its capacity.
    std::string().swap(content);  // the file's bytes go as soon as the tree is built
    conversion.Run(std::move(source), result);
}

}  // namespace folivant
