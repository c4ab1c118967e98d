// The conversion's contract: what it refuses, what it never reads or connects to, how it ends on
// documents built to exhaust it, and the markup it writes.

#include <chrono>
#include <optional>
#include <regex>
#include <set>
#include <string>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <gtest/gtest.h>
#include <QString>

#include "folivant/conversion.h"
#include "folivant/failure.h"
#include "folivant/stylesheet.h"
#include "folivant/unique_fd.h"
#include "test_files.h"

namespace {

using testing_files::ContentXml;

const std::string& Stylesheet() {
    static const std::string stylesheet = folivant::LoadStylesheet();
    return stylesheet;
}

std::string Convert(const std::string& content) {
    return folivant::ConvertContent(content, Stylesheet());
}

// The page, or nothing when the conversion fails.
std::optional<std::string> ConvertOrFail(const std::string& content) {
    try {
        return Convert(content);
    } catch (const folivant::Failure&) {
        return std::nullopt;
    }
}

// content.xml around `body` with a document type declaration after the XML declaration.
std::string WithDoctype(const std::string& doctype, const std::string& body) {
    std::string content = ContentXml(body);
    content.insert(content.find("?>") + 2, "<!DOCTYPE office:document-content " + doctype + ">");
    return content;
}

// Only a guard against hanging: the figures come from the benchmark and from /usr/bin/time.
void ExpectFailsWithinSeconds(const std::string& content) {
    const auto start = std::chrono::steady_clock::now();
    EXPECT_THROW(Convert(content), folivant::Failure);
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(30));
}

std::string Repeated(const std::string& text, int times) {
    std::string out;
    for (int i = 0; i < times; ++i) {
        out += text;
    }
    return out;
}

TEST(Conversion, RefusesContentAndStylesheetsThatCannotBeUsed) {
    const std::string content = ContentXml("<text:p>x</text:p>");
    EXPECT_THROW(Convert(content.substr(0, content.size() - 3)), folivant::Failure);
    EXPECT_THROW(Convert(""), folivant::Failure);
    for (const std::string stylesheet : {"", "<xsl:stylesheet", "<not-a-stylesheet/>"}) {
        EXPECT_THROW(folivant::ConvertContent(content, stylesheet), folivant::Failure)
            << stylesheet;
    }
}

TEST(Conversion, AnErrorDuringTheTransformationFails) {
    const std::string stylesheet =
        "<xsl:stylesheet version='1.0' xmlns:xsl='http://www.w3.org/1999/XSL/Transform'>"
        "<xsl:template match='/'><body><xsl:element name=\"{'a b'}\"/>rest</body>"
        "</xsl:template></xsl:stylesheet>";
    EXPECT_THROW(folivant::ConvertContent(ContentXml(""), stylesheet), folivant::Failure);
}

TEST(Conversion, TheTransformationWritesNoFile) {
    const testing_files::TempFolder folder;
    const std::string stylesheet =
        "<xsl:stylesheet version='1.1' xmlns:xsl='http://www.w3.org/1999/XSL/Transform'>"
        "<xsl:template match='/'><xsl:document href='" +
        folder / "written.html" + "'><body/></xsl:document><body/></xsl:template></xsl:stylesheet>";
    EXPECT_THROW(folivant::ConvertContent(ContentXml(""), stylesheet), folivant::Failure);
    EXPECT_FALSE(testing_files::Exists(folder / "written.html"));
}

TEST(Conversion, InternalEntitiesKeepTheirText) {
    const std::string page = Convert(WithDoctype("[<!ENTITY name \"Folivant &amp; co\">]",
                                                 "<text:p>&name; and &name;</text:p>"));
    EXPECT_NE(page.find("<p class=\"\">Folivant &amp; co and Folivant &amp; co</p>"),
              std::string::npos)
        << page;
}

TEST(Conversion, NeverReadsExternalEntitiesOrDefinitions) {
    const testing_files::TempFolder folder;
    testing_files::WriteFile(folder / "secret.txt", "SECRET");
    testing_files::WriteFile(folder / "secret.dtd", "<!ENTITY e \"SECRET\">");
    const std::string fileUrl = "file://" + folder / "secret.txt";
    const std::string dtdUrl = "file://" + folder / "secret.dtd";
    const std::string usesEntity = "<text:p>[&e;]</text:p>";
    const std::string cases[] = {
        WithDoctype("[<!ENTITY e SYSTEM \"" + fileUrl + "\">]", usesEntity),
        WithDoctype("[<!ENTITY e SYSTEM \"" + folder / "secret.txt" + "\">]", usesEntity),
        WithDoctype("SYSTEM \"" + dtdUrl + "\"", usesEntity),
        WithDoctype("[<!ENTITY % p SYSTEM \"" + dtdUrl + "\"> %p;]", usesEntity),
    };
    for (const std::string& content : cases) {
        const auto page = ConvertOrFail(content);
        if (page) {
            EXPECT_EQ(page->find("SECRET"), std::string::npos) << content;
        }
    }
}

// A connection completes in the listening socket's backlog, so accepting after the conversion
// shows whether one was made.
TEST(Conversion, MakesNoNetworkConnection) {
    const folivant::UniqueFd listener(
        ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0));
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    auto* socketAddress = reinterpret_cast<sockaddr*>(&address);
    ASSERT_EQ(::bind(listener.get(), socketAddress, sizeof address), 0);
    ASSERT_EQ(::listen(listener.get(), 8), 0);
    ASSERT_EQ(::getsockname(listener.get(), socketAddress, &length), 0);
    const std::string url = "http://127.0.0.1:" + std::to_string(ntohs(address.sin_port)) + "/x";

    ConvertOrFail(WithDoctype("[<!ENTITY e SYSTEM \"" + url + "\">]", "<text:p>&e;</text:p>"));
    ConvertOrFail(WithDoctype("SYSTEM \"" + url + "\"", "<text:p>x</text:p>"));
    ConvertOrFail(WithDoctype("[<!ENTITY % p SYSTEM \"" + url + "\"> %p;]", "<text:p>x</text:p>"));

    const folivant::UniqueFd connection(::accept4(listener.get(), nullptr, nullptr, SOCK_CLOEXEC));
    EXPECT_FALSE(connection.valid());
}

TEST(Conversion, ReadsUtf16Content) {
    std::string content = ContentXml("<text:p>Grüße, 日本語, 😀</text:p>");
    content.replace(content.find("UTF-8"), 5, "UTF-16");
    const QString text = QString::fromStdString(content);
    const std::string utf16 =
        "\xFF\xFE" + std::string(reinterpret_cast<const char*>(text.utf16()), text.size() * 2);
    EXPECT_NE(Convert(utf16).find("<p class=\"\">Grüße, 日本語, 😀</p>"), std::string::npos);
}

// libxml2's amplification check refuses both while parsing, the second before the contents rule
// could copy the heading's 400 MB of text.
TEST(Conversion, EntityExpansionBombsFailQuickly) {
    std::string laughs = "<!ENTITY a0 \"lol\">";
    for (int level = 1; level <= 9; ++level) {
        laughs += "<!ENTITY a" + std::to_string(level) + " \"" +
                  Repeated("&a" + std::to_string(level - 1) + ";", 10) + "\">";
    }
    ExpectFailsWithinSeconds(WithDoctype("[" + laughs + "]", "<text:p>&a9;</text:p>"));

    const std::string contents =
        "<text:table-of-content><text:index-body/></text:table-of-content>";
    ExpectFailsWithinSeconds(
        WithDoctype("[<!ENTITY e \"" + std::string(20000, 'x') + "\">]",
                    contents + "<text:h>" + Repeated("&e;", 20000) + "</text:h>"));
}

TEST(Conversion, NestingBeyondTheParserLimitFails) {
    const auto nested = [](int depth) {
        return ContentXml("<text:p>" + Repeated("<text:span>", depth) + "x" +
                          Repeated("</text:span>", depth) + "</text:p>");
    };
    EXPECT_TRUE(ConvertOrFail(nested(240)).has_value());
    EXPECT_THROW(Convert(nested(300)), folivant::Failure);
}

// An outer cell repeated 1000 times holds a table whose cell is repeated 1000 times: each count
// is far below the stylesheet's limit, together they make a million 4 KB paragraphs.
TEST(Conversion, AResultPastTheMemoryBudgetFails) {
    const std::string inner =
        "<table:table><table:table-row><table:table-cell table:number-columns-repeated=\"1000\">"
        "<text:p>" +
        std::string(4096, 'x') + "</text:p></table:table-cell></table:table-row></table:table>";
    ExpectFailsWithinSeconds(ContentXml(
        "<table:table><table:table-row><table:table-cell table:number-columns-repeated=\"1000\">" +
        inner + "</table:table-cell></table:table-row></table:table>"));
}

TEST(Conversion, ReadsTheContentFile) {
    struct Collected : folivant::TextSink {
        void Append(std::string_view piece) override { text += piece; }
        std::string text;
    } page;
    const testing_files::TempFolder folder;
    testing_files::WriteFile(folder / "content.xml", ContentXml("<text:p>from the file</text:p>"));
    folivant::ConvertContentFile(folder / "content.xml", Stylesheet(), page);
    EXPECT_NE(page.text.find("from the file"), std::string::npos);
    EXPECT_THROW(folivant::ConvertContentFile(folder / "missing.xml", Stylesheet(), page),
                 folivant::Failure);
    EXPECT_THROW(folivant::ConvertContentFile(folder.path(), Stylesheet(), page),
                 folivant::Failure);
}

// An HTML parser takes "<a name="x"/>" for an open tag that swallows the rest of the page.
TEST(Conversion, OnlyVoidElementsAreWrittenInTheShortForm) {
    const std::string page = Convert(ContentXml(
        "<text:h>H</text:h><text:p><text:span text:style-name=\"T1\"/><text:line-break/>"
        "<office:annotation><dc:creator>A</dc:creator></office:annotation>"
        "<draw:frame><draw:image xlink:href=\"Pictures/p.png\"/></draw:frame></text:p>"
        "<text:list/><table:table><table:table-column/><table:table-row><table:table-cell/>"
        "</table:table-row></table:table>"));
    for (const char* expected : {"\"></a>H</h1>", "<span class=\"T1\"></span><br/>",
                                 "<meta name=\"author\" content=\"A\"/>", "<ul class=\"_1\"></ul>",
                                 "<col/>", "<td></td>", "src=\"Pictures/p.png\"/></div>"}) {
        EXPECT_NE(page.find(expected), std::string::npos) << expected << " in " << page;
    }
    static const std::regex shortForm(R"(<([a-z0-9]+)[^>]*/>)");
    const std::set<std::string> voidElements = {"br", "col", "img", "meta"};
    for (auto match = std::sregex_iterator(page.begin(), page.end(), shortForm);
         match != std::sregex_iterator(); ++match) {
        EXPECT_EQ(voidElements.count((*match)[1]), 1u) << (*match)[0];
    }
}

TEST(Conversion, EscapesTextAndAttributeValues) {
    const std::string page = Convert(ContentXml(
        "<text:p>a &amp; b &lt; c &gt; d \" e&#13;f\tg<text:a "
        "xlink:href=\"h&amp;i&lt;j&gt;k&quot;l'm&#13;n&#10;o&#9;p\">q</text:a></text:p>"));
    EXPECT_NE(page.find("<p class=\"\">a &amp; b &lt; c &gt; d \" e&#13;f\tg<a "
                        "href=\"h&amp;i&lt;j&gt;k&quot;l'm&#13;n&#10;o&#9;p\">q</a></p>"),
              std::string::npos)
        << page;
}

}  // namespace
