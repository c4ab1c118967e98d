#include "folivant/conversion.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <memory>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <libxml/parser.h>
#include <libxml/xmlerror.h>
#include <libxslt/security.h>
#include <libxslt/transform.h>
#include <libxslt/xsltInternals.h>
#include <libxslt/xsltutils.h>

#include "folivant/failure.h"
#include "folivant/unique_fd.h"
#include "memory_budget.h"

#include "result_serializer.h"

namespace folivant {
namespace {

// Far beyond any real document (a 5000-page book has a 30 MB content part), and small enough
// that its tree still fits in the memory budget.
constexpr std::size_t kMaxContentBytes = std::size_t{256} << 20;

// A conversion holds at most about 120 times its content part's size (one-word paragraphs: 40
// times; 200,000 headings listed by two tables of contents: 120 times; the 5000-page book: 10
// times). More can only come from repeat counts and runs of spaces multiplying, so the budget
// grows with the content part: a small hostile document then fails within seconds instead of
// filling the memory first.
constexpr std::size_t kMemoryBudgetFloorBytes = std::size_t{256} << 20;
constexpr std::size_t kMemoryBudgetPerContentByte = 128;
constexpr std::size_t kMaxMemoryBudgetBytes = std::size_t{3} << 30;

std::size_t MemoryBudgetFor(std::size_t contentBytes) {
    return std::min(kMaxMemoryBudgetBytes,
                    kMemoryBudgetFloorBytes + kMemoryBudgetPerContentByte * contentBytes);
}

// Internal entities are substituted (their text belongs to the document); external ones, the
// external DTD subset and external parameter entities are refused by the entity loader, and
// nothing is fetched from the network.
constexpr int kContentParseOptions = XML_PARSE_NOENT | XML_PARSE_NONET;
constexpr int kStylesheetParseOptions = XML_PARSE_NONET;

struct DocFree {
    void operator()(xmlDoc* doc) const { xmlFreeDoc(doc); }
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

xmlParserInputPtr RefuseExternalEntity(const char*, const char*, xmlParserCtxtPtr) {
    return nullptr;
}

void InitialiseLibraries() {
    static const bool initialised = [] {
        MemoryBudget::Install();
        xmlInitParser();
        xmlSetExternalEntityLoader(RefuseExternalEntity);
        return true;
    }();
    (void)initialised;
}

// Collects the first error that the parser or the processor reports on this thread; warnings
// (such as a refused external entity) are not failures.
class ErrorCollector {
public:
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

    void Watch(xsltTransformContext* context) {
        xsltSetTransformErrorFunc(context, this, &ErrorCollector::OnProcessorError);
    }

    void ThrowIfFailed(const char* stage) const {
        if (failed_) {
            throw Failure(std::string(stage) + ": " + message_);
        }
    }

private:
    void Record(std::string message) {
        if (!failed_) {
            failed_ = true;
            message_ = std::move(message);
        }
    }

    static void OnStructuredError(void* self, xmlErrorPtr error) {
        if (error != nullptr && error->level >= XML_ERR_ERROR) {
            static_cast<ErrorCollector*>(self)->Record(error->message != nullptr ? error->message
                                                                                 : "error");
        }
    }

    static void OnProcessorError(void* self, const char* format, ...) {
        char text[512];
        va_list arguments;
        va_start(arguments, format);
        std::vsnprintf(text, sizeof text, format, arguments);
        va_end(arguments);
        static_cast<ErrorCollector*>(self)->Record(text);
    }

    bool failed_ = false;
    std::string message_;
};

Doc ParseDocument(std::string_view bytes, const char* name, int options) {
    if (bytes.size() > kMaxContentBytes) {
        throw Failure(std::string(name) + " is too large");
    }
    return Doc(xmlReadMemory(bytes.data(), static_cast<int>(bytes.size()), name, nullptr, options));
}

std::unique_ptr<xsltStylesheet, StylesheetFree> CompileStylesheet(std::string_view text,
                                                                  const ErrorCollector& errors) {
    Doc doc = ParseDocument(text, "stylesheet.xsl", kStylesheetParseOptions);
    errors.ThrowIfFailed("stylesheet");
    std::unique_ptr<xsltStylesheet, StylesheetFree> style(xsltParseStylesheetDoc(doc.get()));
    if (style != nullptr) {
        doc.release();  // the stylesheet owns its document now
    }
    errors.ThrowIfFailed("stylesheet");
    if (style == nullptr) {
        throw Failure("stylesheet: not a stylesheet");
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

void StopTransformation(void* context) {
    static_cast<xsltTransformContext*>(context)->state = XSLT_STATE_STOPPED;
}

Doc Transform(xsltStylesheet& style, Doc source, MemoryBudget& budget, ErrorCollector& errors) {
    const auto prefs = MakeSecurityPrefs();
    std::unique_ptr<xsltTransformContext, ContextFree> context(
        xsltNewTransformContext(&style, source.get()));
    if (context == nullptr || prefs == nullptr) {
        throw Failure("transformation: out of memory");
    }
    xsltSetCtxtSecurityPrefs(prefs.get(), context.get());
    errors.Watch(context.get());
    budget.StopWhenExceeded(StopTransformation, context.get());
    Doc result(
        xsltApplyStylesheetUser(&style, source.get(), nullptr, nullptr, nullptr, context.get()));
    budget.StopWhenExceeded(nullptr, nullptr);
    const bool stopped = context->state != XSLT_STATE_OK;
    context.reset();
    source.reset();  // the result no longer needs it, and the page is made without it
    if (budget.Exceeded()) {
        throw Failure("transformation: the result does not fit in memory");
    }
    errors.ThrowIfFailed("transformation");
    if (stopped || result == nullptr) {
        throw Failure("transformation: failed");
    }
    return result;
}

std::string ReadContentFile(const std::string& path) {
    const UniqueFd file(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
    struct stat info;
    if (!file.valid() || ::fstat(file.get(), &info) != 0 || !S_ISREG(info.st_mode)) {
        throw Failure("Cannot open \"" + path + "\" as a file");
    }
    if (static_cast<std::size_t>(info.st_size) > kMaxContentBytes) {
        throw Failure("\"" + path + "\" is too large");
    }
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

// One conversion: the memory budget and the error handlers cover every step of it.
class Conversion {
public:
    Conversion(std::string_view stylesheet, std::size_t contentBytes)
        : budget_(MemoryBudgetFor(contentBytes)), style_(CompileStylesheet(stylesheet, errors_)) {}

    Doc Parse(std::string_view content) {
        Doc source = ParseDocument(content, "content.xml", kContentParseOptions);
        errors_.ThrowIfFailed("content.xml");
        if (source == nullptr || budget_.Exceeded()) {
            throw Failure("content.xml: cannot be parsed");
        }
        return source;
    }

    void Run(Doc source, TextSink& out) {
        const Doc result = Transform(*style_, std::move(source), budget_, errors_);
        SerializeResult(*result, out);
    }

private:
    MemoryBudget budget_;
    ErrorCollector errors_;
    std::unique_ptr<xsltStylesheet, StylesheetFree> style_;
};

}  // namespace

std::string ConvertContent(std::string_view content, std::string_view stylesheet) {
    struct StringSink : TextSink {
        void Append(std::string_view piece) override { text += piece; }
        std::string text;
    } result;
    InitialiseLibraries();
    Conversion conversion(stylesheet, content.size());
    conversion.Run(conversion.Parse(content), result);
    return std::move(result.text);
}

void ConvertContentFile(const std::string& contentPath, std::string_view stylesheet,
                        TextSink& result) {
    InitialiseLibraries();
    std::string content = ReadContentFile(contentPath);
    Conversion conversion(stylesheet, content.size());
    Doc source = conversion.Parse(content);
    std::string().swap(content);  // the file's bytes go as soon as the tree is built
    conversion.Run(std::move(source), result);
}

}  // namespace folivant
