#include "content_guard.h"

#include <algorithm>
#include <cctype>
#include <memory>

#include <libxml/SAX2.h>
#include <libxml/encoding.h>
#include <libxml/tree.h>

namespace folivant {
namespace {

thread_local ParseGuard* activeGuard = nullptr;

// Reading the clock costs a system call; the callbacks come far more often than needed.
constexpr unsigned kEventsPerClockCheck = 256;

constexpr std::string_view kUtf8Bom = "\xEF\xBB\xBF";

struct BufferFree {
    void operator()(xmlBuffer* buffer) const { xmlBufferFree(buffer); }
};
using Buffer = std::unique_ptr<xmlBuffer, BufferFree>;

bool SameName(std::string_view name, std::string_view other) {
    return std::equal(name.begin(), name.end(), other.begin(), other.end(), [](char a, char b) {
        return std::toupper(static_cast<unsigned char>(a)) ==
               std::toupper(static_cast<unsigned char>(b));
    });
}

// The encoding the XML declaration names, read as ASCII; empty when it names none.
std::string_view DeclaredEncoding(std::string_view bytes) {
    if (bytes.substr(0, 5) != "<?xml") {
        return {};
    }
    const std::string_view declaration = bytes.substr(0, bytes.find("?>"));
    const auto key = declaration.find("encoding");
    const auto open = declaration.find_first_of("\"'", key);
    if (key == std::string_view::npos || open == std::string_view::npos) {
        return {};
    }
    const auto close = declaration.find(declaration[open], open + 1);
    return close == std::string_view::npos ? std::string_view()
                                           : declaration.substr(open + 1, close - open - 1);
}

// The handler that decodes `bytes`, or null when they are UTF-8 already. Text that starts in an
// 8-bit form cannot be UTF-16, whatever its declaration says (libxml2 reads it the same way).
xmlCharEncodingHandler* DecoderFor(std::string_view bytes) {
    if (bytes.substr(0, kUtf8Bom.size()) == kUtf8Bom) {
        return nullptr;
    }
    const auto* start = reinterpret_cast<const unsigned char*>(bytes.data());
    const xmlCharEncoding detected =
        xmlDetectCharEncoding(start, static_cast<int>(std::min<std::size_t>(bytes.size(), 4)));
    if (detected == XML_CHAR_ENCODING_UTF16LE || detected == XML_CHAR_ENCODING_UTF16BE) {
        return xmlGetCharEncodingHandler(detected);
    }
    if (detected != XML_CHAR_ENCODING_NONE && detected != XML_CHAR_ENCODING_UTF8) {
        throw Failure("content.xml: its encoding is not supported", FailureReason::NotWellFormed);
    }
    const std::string name(DeclaredEncoding(bytes));
    if (name.empty() || SameName(name, "UTF-8") || SameName(name, "UTF8") ||
        SameName(name.substr(0, 6), "UTF-16")) {
        return nullptr;
    }
    xmlCharEncodingHandler* handler = xmlFindCharEncodingHandler(name.c_str());
    if (handler == nullptr) {
        throw Failure("content.xml: its encoding \"" + name + "\" is not supported",
                      FailureReason::NotWellFormed);
    }
    return handler;
}

std::string Decode(std::string_view bytes, xmlCharEncodingHandler* handler) {
    const Buffer in(xmlBufferCreateSize(bytes.size() + 1));
    const Buffer out(xmlBufferCreateSize(bytes.size() * 2 + 16));
    bool decoded = in != nullptr && out != nullptr &&
                   xmlBufferAdd(in.get(), reinterpret_cast<const xmlChar*>(bytes.data()),
                                static_cast<int>(bytes.size())) == 0;
    while (decoded && xmlBufferLength(in.get()) > 0) {
        const int left = xmlBufferLength(in.get());
        decoded =
            xmlCharEncInFunc(handler, out.get(), in.get()) >= 0 && xmlBufferLength(in.get()) < left;
    }
    xmlCharEncCloseFunc(handler);
    if (!decoded) {
        throw Failure("content.xml: cannot be decoded", FailureReason::NotWellFormed);
    }
    std::string text(reinterpret_cast<const char*>(xmlBufferContent(out.get())),
                     static_cast<std::size_t>(xmlBufferLength(out.get())));
    if (text.rfind(kUtf8Bom, 0) == 0) {
        text.erase(0, kUtf8Bom.size());
    }
    return text;
}

bool StartsAttributeValue(std::string_view text, std::size_t at) {
    while (at < text.size() &&
           (text[at] == ' ' || text[at] == '\t' || text[at] == '\n' || text[at] == '\r')) {
        ++at;
    }
    return at < text.size() && (text[at] == '"' || text[at] == '\'');
}

// How deep the elements of `nodes` and their descendants nest. An entity's content is never
// deeper than the limit, or its first reference would have stopped the parse.
int DepthOf(const xmlNode* nodes) {
    int deepest = 0;
    for (const xmlNode* node = nodes; node != nullptr; node = node->next) {
        if (node->type == XML_ELEMENT_NODE) {
            deepest = std::max(deepest, 1 + DepthOf(node->children));
        }
    }
    return deepest;
}

std::string_view View(const xmlChar* text) {
    return text == nullptr ? std::string_view() : reinterpret_cast<const char*>(text);
}

}  // namespace

Utf8Content::Utf8Content(std::string_view bytes) : text_(bytes) {
    if (xmlCharEncodingHandler* decoder = DecoderFor(bytes)) {
        decoded_ = Decode(bytes, decoder);
        text_ = decoded_;
    }
}

// Attribute values may not hold "<", so every start tag lies within one stretch from a "<" to
// the next, and each of its attributes is an "=" followed by a quote. Searching for the two
// characters (memchr) keeps this far below the parser's own cost. Text between tags rarely
// has even one such pair; counting it too only errs on the safe side.
void CheckAttributeCounts(std::string_view text) {
    std::size_t count = 0;
    std::size_t previous = 0;
    for (auto at = text.find('='); at != std::string_view::npos; at = text.find('=', at + 1)) {
        if (text.substr(previous, at - previous).find('<') != std::string_view::npos) {
            count = 0;
        }
        previous = at;
        if (StartsAttributeValue(text, at + 1) && ++count > kMaxAttributes) {
            throw Failure("content.xml: a start tag holds more than " +
                              std::to_string(kMaxAttributes) + " attributes",
                          FailureReason::TooManyAttributes);
        }
    }
}

ParseGuard::ParseGuard(xmlParserCtxt& parser, ConversionBudget& budget)
    : parser_(parser), budget_(budget), original_(*parser.sax), outer_(activeGuard) {
    activeGuard = this;
    xmlSAXHandler& sax = *parser.sax;
    sax.startElementNs = StartElement;
    sax.endElementNs = EndElement;
    sax.characters = Characters;
    sax.ignorableWhitespace = IgnorableWhitespace;
    sax.cdataBlock = CdataBlock;
    sax.comment = Comment;
    sax.processingInstruction = ProcessingInstruction;
    sax.getEntity = GetEntity;
    sax.entityDecl = EntityDecl;
    sax.attributeDecl = AttributeDecl;
}

ParseGuard::~ParseGuard() {
    *parser_.sax = original_;
    activeGuard = outer_;
}

ParseGuard& ParseGuard::Active() {
    return *activeGuard;
}

// An entity's text is parsed with a context of its own; both parses must end.
void ParseGuard::Stop(void* user, FailureReason reason) {
    if (!stopped_) {
        stopped_ = reason;
    }
    auto* running = static_cast<xmlParserCtxt*>(user);
    if (running != &parser_) {
        xmlStopParser(running);
    }
    if (parser_.instate != XML_PARSER_EOF) {
        xmlStopParser(&parser_);
    }
}

void ParseGuard::Tick(void* user) {
    if (budget_.Exceeded() ||
        (++events_ % kEventsPerClockCheck == 0 && budget_.CheckTime().has_value())) {
        Stop(user, *budget_.Exceeded());
    }
}

void ParseGuard::StartElement(void* user, const xmlChar* localname, const xmlChar* prefix,
                              const xmlChar* uri, int namespaceCount, const xmlChar** namespaces,
                              int attributeCount, int defaultedCount, const xmlChar** attributes) {
    ParseGuard& guard = Active();
    guard.original_.startElementNs(user, localname, prefix, uri, namespaceCount, namespaces,
                                   attributeCount, defaultedCount, attributes);
    if (++guard.depth_ > kMaxDepth) {
        guard.Stop(user, FailureReason::TooDeep);
    }
    guard.Tick(user);
}

void ParseGuard::EndElement(void* user, const xmlChar* localname, const xmlChar* prefix,
                            const xmlChar* uri) {
    ParseGuard& guard = Active();
    guard.original_.endElementNs(user, localname, prefix, uri);
    --guard.depth_;
    guard.Tick(user);
}

void ParseGuard::Characters(void* user, const xmlChar* text, int length) {
    Active().original_.characters(user, text, length);
    Active().Tick(user);
}

void ParseGuard::IgnorableWhitespace(void* user, const xmlChar* text, int length) {
    Active().original_.ignorableWhitespace(user, text, length);
    Active().Tick(user);
}

void ParseGuard::CdataBlock(void* user, const xmlChar* text, int length) {
    Active().original_.cdataBlock(user, text, length);
    Active().Tick(user);
}

void ParseGuard::Comment(void* user, const xmlChar* text) {
    Active().original_.comment(user, text);
    Active().Tick(user);
}

void ParseGuard::ProcessingInstruction(void* user, const xmlChar* target, const xmlChar* data) {
    Active().original_.processingInstruction(user, target, data);
    Active().Tick(user);
}

// Each reference to an entity comes here, also where its content, parsed at its first
// reference, is copied without callbacks: that copy must not nest deeper than the limit either.
xmlEntityPtr ParseGuard::GetEntity(void* user, const xmlChar* name) {
    ParseGuard& guard = Active();
    xmlEntityPtr entity = guard.original_.getEntity(user, name);
    if (entity != nullptr && guard.depth_ + DepthOf(entity->children) > kMaxDepth) {
        guard.Stop(user, FailureReason::TooDeep);
    }
    guard.Tick(user);
    return entity;
}

// An entity's text becomes markup where it is referenced; its tags are checked here, since the
// document's own text shows them only as character references.
void ParseGuard::EntityDecl(void* user, const xmlChar* name, int type, const xmlChar* publicId,
                            const xmlChar* systemId, xmlChar* content) {
    ParseGuard& guard = Active();
    guard.original_.entityDecl(user, name, type, publicId, systemId, content);
    try {
        CheckAttributeCounts(View(content));
    } catch (const Failure& failure) {
        guard.Stop(user, failure.reason());
    }
    guard.Tick(user);
}

void ParseGuard::AttributeDecl(void* user, const xmlChar* element, const xmlChar* name, int type,
                               int def, const xmlChar* defaultValue, xmlEnumerationPtr tree) {
    ParseGuard& guard = Active();
    guard.original_.attributeDecl(user, element, name, type, def, defaultValue, tree);
    if (++guard.attributeDeclarations_ > kMaxAttributes) {
        guard.Stop(user, FailureReason::TooManyAttributes);
    }
    guard.Tick(user);
}

}  // namespace folivant
