/*
 * Writes a libxml2 result tree as HTML text through a TextSink. Serializer walks the tree
 * recursively from SerializeResult, collecting output in out_ and handing it to the sink in pieces
 * of about kPiece bytes, checked at the start of each element. Every byte passes through Put,
 * which keeps written_ within maxBytes_ and throws before the limit is crossed. Pieces already
 * handed to the sink stay there when that throw happens.
 */
#include "result_serializer.h"

#include <algorithm>
#include <array>
#include <string>
#include <string_view>

#include "folivant/failure.h"

namespace folivant {
namespace {

// Compared with an element's local name exactly, so case and namespace prefix both matter.
constexpr std::array<std::string_view, 14> kVoidElements = {
    "area",  "base", "br",   "col",   "embed",  "hr",    "img",
    "input", "link", "meta", "param", "source", "track", "wbr",
};

// Byte lookup tables: a table test per byte is far cheaper than find_first_of's search of the
// set for every byte of a large page.
using ByteSet = std::array<bool, 256>;

constexpr ByteSet MakeByteSet(std::string_view bytes) {
    ByteSet set{};
    for (const char byte : bytes) {
        set[static_cast<unsigned char>(byte)] = true;
    }
    return set;
}

constexpr ByteSet kTextSpecials = MakeByteSet("&<>\r");
constexpr ByteSet kAttributeSpecials = MakeByteSet("&<>\"\r\n\t");

std::string_view View(const xmlChar* text) {
    // A null libxml2 string reads as empty text.
    return text == nullptr ? std::string_view() : reinterpret_cast<const char*>(text);
}

bool IsVoidElement(const xmlNode& element) {
    return std::find(kVoidElements.begin(), kVoidElements.end(), View(element.name)) !=
           kVoidElements.end();
}

// Builds the text in a buffer of its own and hands it on in large pieces.
class Serializer {
public:
    Serializer(TextSink& sink, std::size_t maxBytes) : sink_(sink), maxBytes_(maxBytes) {
        out_.reserve(kPiece + kPiece / 4);
    }

    void Finish() {
        sink_.Append(out_);
        out_.clear();
    }

    // Every byte of the page goes through here, so that a page past its limit is never built.
    void Put(std::string_view text) {
        // written_ never exceeds maxBytes_, so the subtraction cannot wrap: with a limit of 10, 8
        // written and 3 more bytes, 3 > 2 throws and nothing is appended.
        if (text.size() > maxBytes_ - written_) {
            throw Failure("The page would be larger than " + std::to_string(maxBytes_) + " bytes",
                          FailureReason::PageTooLarge);
        }
        written_ += text.size();
        out_ += text;
    }

    void Children(const xmlNode* node) {
        for (; node != nullptr; node = node->next) {
            Node(*node);
        }
    }

private:
    void Node(const xmlNode& node) {
        switch (node.type) {
            case XML_ELEMENT_NODE:
                Element(node);
                break;
            case XML_TEXT_NODE:
            case XML_CDATA_SECTION_NODE:
                // CDATA sections come out as ordinary escaped text.
                Escaped(View(node.content), kTextSpecials, false);
                break;
            case XML_COMMENT_NODE:
                Put("<!--");
                // Comment content is written unescaped.
                Put(View(node.content));
                Put("-->");
                break;
            // Other node kinds, such as processing instructions and document type nodes, produce
            // no output.
            default:
                break;
        }
    }

    void Element(const xmlNode& element) {
        // Pieces are only handed on here, before an element, so a single long text can still push
        // out_ well past kPiece.
        if (out_.size() >= kPiece) {
            Finish();
        }
        Put("<");
        QualifiedName(element.ns, element.name);
        for (const xmlNs* declaration = element.nsDef; declaration != nullptr;
             declaration = declaration->next) {
            Put(declaration->prefix == nullptr ? " xmlns" : " xmlns:");
            Put(View(declaration->prefix));
            Put("=\"");
            Escaped(View(declaration->href), kAttributeSpecials, true);
            Put("\"");
        }
        for (const xmlAttr* attribute = element.properties; attribute != nullptr;
             attribute = attribute->next) {
            Put(" ");
            QualifiedName(attribute->ns, attribute->name);
            Put("=\"");
            // The value is the concatenation of the attribute's child nodes; a child without
            // content adds nothing.
            for (const xmlNode* part = attribute->children; part != nullptr; part = part->next) {
                Escaped(View(part->content), kAttributeSpecials, true);
            }
            Put("\"");
        }
        // A void element with children still gets an end tag; every other empty element is written
        // as an explicit open and end tag pair.
        if (element.children == nullptr && IsVoidElement(element)) {
            Put("/>");
            return;
        }
        Put(">");
        Children(element.children);
        Put("</");
        QualifiedName(element.ns, element.name);
        Put(">");
    }

    void QualifiedName(const xmlNs* ns, const xmlChar* name) {
        if (ns != nullptr && ns->prefix != nullptr) {
            Put(View(ns->prefix));
            Put(":");
        }
        Put(View(name));
    }

    // Copies runs of ordinary bytes whole and replaces each special byte alone: "a<b" gives "a",
    // "&lt;", "b".
    void Escaped(std::string_view text, const ByteSet& specials, bool inAttribute) {
        const auto isSpecial = [&specials](char c) {
            return specials[static_cast<unsigned char>(c)];
        };
        while (true) {
            const auto stop = std::find_if(text.begin(), text.end(), isSpecial);
            const auto length = static_cast<std::size_t>(stop - text.begin());
            Put(text.substr(0, length));
            if (length == text.size()) {
                return;
            }
            Put(Reference(text[length], inAttribute));
            text.remove_prefix(length + 1);
        }
    }

    static std::string_view Reference(char c, bool inAttribute) {
        switch (c) {
            case '&':
                return "&amp;";
            case '<':
                return "&lt;";
            case '>':
                return "&gt;";
            case '"':
                return "&quot;";
            case '\r':
                // A carriage return is kept as a reference so that the HTML parser's line-end
                // normalisation does not drop it.
                return "&#13;";
            case '\n':
                return inAttribute ? "&#10;" : "\n";
            default:
                // Tab is the only special byte left for this branch, and it occurs only in
                // attributes.
                return "&#9;";
        }
    }

    static constexpr std::size_t kPiece = std::size_t{1} << 20;

    TextSink& sink_;
    std::size_t maxBytes_;
    std::size_t written_ = 0;
    std::string out_;
};

}  // namespace

void SerializeResult(const xmlDoc& result, TextSink& out, std::size_t maxBytes) {
    Serializer serializer(out, maxBytes);
    // The doctype counts against maxBytes like the rest of the page.
    serializer.Put("<!DOCTYPE html>\n");
    serializer.Children(result.children);
    serializer.Finish();
}

}  // namespace folivant
