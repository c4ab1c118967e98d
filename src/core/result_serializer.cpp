#include "result_serializer.h"

#include <algorithm>
#include <array>
#include <string>
#include <string_view>

namespace folivant {
namespace {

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
    return text == nullptr ? std::string_view() : reinterpret_cast<const char*>(text);
}

bool IsVoidElement(const xmlNode& element) {
    return std::find(kVoidElements.begin(), kVoidElements.end(), View(element.name)) !=
           kVoidElements.end();
}

// Builds the text in a buffer of its own and hands it on in large pieces.
class Serializer {
public:
    explicit Serializer(TextSink& sink) : sink_(sink) { out_.reserve(kPiece + kPiece / 4); }

    void Finish() {
        sink_.Append(out_);
        out_.clear();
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
                Escaped(View(node.content), kTextSpecials, false);
                break;
            case XML_COMMENT_NODE:
                out_ += "<!--";
                out_ += View(node.content);
                out_ += "-->";
                break;
            default:
                break;
        }
    }

    void Element(const xmlNode& element) {
        if (out_.size() >= kPiece) {
            Finish();
        }
        out_ += '<';
        QualifiedName(element.ns, element.name);
        for (const xmlNs* declaration = element.nsDef; declaration != nullptr;
             declaration = declaration->next) {
            out_ += declaration->prefix == nullptr ? " xmlns" : " xmlns:";
            out_ += View(declaration->prefix);
            out_ += "=\"";
            Escaped(View(declaration->href), kAttributeSpecials, true);
            out_ += '"';
        }
        for (const xmlAttr* attribute = element.properties; attribute != nullptr;
             attribute = attribute->next) {
            out_ += ' ';
            QualifiedName(attribute->ns, attribute->name);
            out_ += "=\"";
            for (const xmlNode* part = attribute->children; part != nullptr; part = part->next) {
                Escaped(View(part->content), kAttributeSpecials, true);
            }
            out_ += '"';
        }
        if (element.children == nullptr && IsVoidElement(element)) {
            out_ += "/>";
            return;
        }
        out_ += '>';
        Children(element.children);
        out_ += "</";
        QualifiedName(element.ns, element.name);
        out_ += '>';
    }

    void QualifiedName(const xmlNs* ns, const xmlChar* name) {
        if (ns != nullptr && ns->prefix != nullptr) {
            out_ += View(ns->prefix);
            out_ += ':';
        }
        out_ += View(name);
    }

    void Escaped(std::string_view text, const ByteSet& specials, bool inAttribute) {
        const auto isSpecial = [&specials](char c) {
            return specials[static_cast<unsigned char>(c)];
        };
        for (auto start = text.begin();;) {
            const auto stop = std::find_if(start, text.end(), isSpecial);
            out_.append(start, stop);
            if (stop == text.end()) {
                return;
            }
            out_ += Reference(*stop, inAttribute);
            start = stop + 1;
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
                return "&#13;";
            case '\n':
                return inAttribute ? "&#10;" : "\n";
            default:
                return "&#9;";
        }
    }

    static constexpr std::size_t kPiece = std::size_t{1} << 20;

    TextSink& sink_;
    std::string out_;
};

}  // namespace

void SerializeResult(const xmlDoc& result, TextSink& out) {
    out.Append("<!DOCTYPE html>\n");
    Serializer serializer(out);
    serializer.Children(result.children);
    serializer.Finish();
}

}  // namespace folivant
