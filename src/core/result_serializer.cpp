#include "result_serializer.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <string_view>

namespace folivant {
namespace {

constexpr std::array<std::string_view, 14> kVoidElements = {
    "area",  "base", "br",   "col",   "embed",  "hr",    "img",
    "input", "link", "meta", "param", "source", "track", "wbr",
};

constexpr const char* kTextSpecials = "&<>\r";
constexpr const char* kAttributeSpecials = "&<>\"\r\n\t";

std::string_view View(const xmlChar* text) {
    return text == nullptr ? std::string_view() : reinterpret_cast<const char*>(text);
}

bool IsVoidElement(const xmlNode& element) {
    return std::find(kVoidElements.begin(), kVoidElements.end(), View(element.name)) !=
           kVoidElements.end();
}

class Serializer {
public:
    explicit Serializer(std::string& out) : out_(out) {}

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

    void Escaped(std::string_view text, const char* special, bool inAttribute) {
        for (;;) {
            const std::size_t stop = text.find_first_of(special);
            out_ += text.substr(0, stop);
            if (stop == std::string_view::npos) {
                return;
            }
            out_ += Reference(text[stop], inAttribute);
            text.remove_prefix(stop + 1);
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

    std::string& out_;
};

}  // namespace

std::string SerializeResult(const xmlDoc& result) {
    std::string out = "<!DOCTYPE html>\n";
    Serializer(out).Children(result.children);
    return out;
}

}  // namespace folivant
