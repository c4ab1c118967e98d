#pragma once

#include <optional>
#include <string>
#include <string_view>

#include <libxml/parser.h>

#include "conversion_budget.h"
#include "folivant/failure.h"

namespace folivant {

// Some of the parser's work cannot be interrupted: libxml2 compares each attribute of a start tag
// with every other one, and applies an element's declared attribute defaults the same way, so one
// tag costs the square of its attributes. Far more than any real element carries.
inline constexpr std::size_t kMaxAttributes = 1000;
// As deep as libxml2 itself reads: it refuses an element with more than 256 open around it.
// No document that the parser reads is refused for its depth; the guard only stops content that
// entities copy in deeper.
inline constexpr int kMaxDepth = 257;

// The content part as UTF-8, the one form the parser is given, so that the checks before parsing
// read exactly what it will read. UTF-8 content is not copied. Throws a Failure (NotWellFormed)
// when the encoding is not supported.
class Utf8Content {
public:
    explicit Utf8Content(std::string_view bytes);
    std::string_view text() const { return text_; }

private:
    std::string decoded_;
    std::string_view text_;
};

// Throws a Failure (TooManyAttributes) when a start tag in `text` may hold more than
// kMaxAttributes attributes.
void CheckAttributeCounts(std::string_view text);

// Watches one parse through the parser's callbacks and stops it when it runs out of time or
// memory, nests too deep, declares too many attribute defaults or declares an entity whose text
// holds a tag with too many attributes.
class ParseGuard {
public:
    ParseGuard(xmlParserCtxt& parser, ConversionBudget& budget);
    ~ParseGuard();
    ParseGuard(const ParseGuard&) = delete;
    ParseGuard& operator=(const ParseGuard&) = delete;

    std::optional<FailureReason> Stopped() const { return stopped_; }

private:
    static ParseGuard& Active();
    // `user` is the context of the parse that is running: the document's or an entity's.
    void Stop(void* user, FailureReason reason);
    void Tick(void* user);

    static void StartElement(void* user, const xmlChar* localname, const xmlChar* prefix,
                             const xmlChar* uri, int namespaceCount, const xmlChar** namespaces,
                             int attributeCount, int defaultedCount, const xmlChar** attributes);
    static void EndElement(void* user, const xmlChar* localname, const xmlChar* prefix,
                           const xmlChar* uri);
    static void Characters(void* user, const xmlChar* text, int length);
    static void IgnorableWhitespace(void* user, const xmlChar* text, int length);
    static void CdataBlock(void* user, const xmlChar* text, int length);
    static void Comment(void* user, const xmlChar* text);
    static void ProcessingInstruction(void* user, const xmlChar* target, const xmlChar* data);
    static xmlEntityPtr GetEntity(void* user, const xmlChar* name);
    static void EntityDecl(void* user, const xmlChar* name, int type, const xmlChar* publicId,
                           const xmlChar* systemId, xmlChar* content);
    static void AttributeDecl(void* user, const xmlChar* element, const xmlChar* name, int type,
                              int def, const xmlChar* defaultValue, xmlEnumerationPtr tree);

    xmlParserCtxt& parser_;
    ConversionBudget& budget_;
    xmlSAXHandler original_;
    ParseGuard* outer_;
    int depth_ = 0;
    std::size_t attributeDeclarations_ = 0;
    unsigned events_ = 0;
    std::optional<FailureReason> stopped_;
};

}  // namespace folivant
