// The conversion's contract: what it refuses, what it never reads or connects to, how it ends on
// documents built to exhaust it, and the markup it writes.

#include <chrono>
#include <ctime>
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

using folivant::FailureReason;
using testing_files::ContentXml;

const std::string& Stylesheet() {
    static const std::string stylesheet = folivant::LoadStylesheet();
    return stylesheet;
}

std::string Convert(const std::string& content, const folivant::ConversionLimits& limits = {}) {
    return folivant::ConvertContent(content, Stylesheet(), limits);
}

// The page, or nothing when the conversion fails.
std::optional<std::string> ConvertOrFail(const std::string& content) {
    try {
        return Convert(content);
    } catch (const folivant::Failure&) {
        return std::nullopt;
    }
}

// Why `convert` failed, or "converted".
template <typename Conversion>
std::string FailureOfCall(Conversion convert) {
    try {
        convert();
        return "converted";
    } catch (const folivant::Failure& failure) {
        return folivant::NameOf(failure.reason());
    }
}

std::string FailureOf(const std::string& content, const folivant::ConversionLimits& limits = {}) {
    return FailureOfCall([&] { Convert(content, limits); });
}

std::string Named(FailureReason reason) {
    return folivant::NameOf(reason);
}

// content.xml around `body` with a document type declaration after the XML declaration.
std::string WithDoctype(const std::string& doctype, const std::string& body) {
    std::string content = ContentXml(body);
    content.insert(content.find("?>") + 2, "<!DOCTYPE office:document-content " + doctype + ">");
    return content;
}

// The processor time of the test program so far: a guard against hanging that a busy machine
// does not trip. The figures come from the benchmark and from /usr/bin/time.
std::chrono::duration<double> ProcessorTime() {
    return std::chrono::duration<double>(static_cast<double>(std::clock()) / CLOCKS_PER_SEC);
}

// Without a time limit, so that the limit under test ends the conversion also in a sanitizer
// build, many times slower.
folivant::ConversionLimits Untimed(
    std::size_t memoryBytes = folivant::ConversionLimits().memoryBytes) {
    folivant::ConversionLimits limits;
    limits.time = std::chrono::hours(1);
    limits.memoryBytes = memoryBytes;
    return limits;
}

void ExpectFailsWithinSeconds(const std::string& content, FailureReason reason,
                              const folivant::ConversionLimits& limits = Untimed()) {
    const auto start = ProcessorTime();
    EXPECT_EQ(FailureOf(content, limits), Named(reason));
    EXPECT_LT(ProcessorTime() - start, std::chrono::seconds(30));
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
    EXPECT_EQ(FailureOf(content.substr(0, content.size() - 3)),
              Named(FailureReason::NotWellFormed));
    EXPECT_EQ(FailureOf(""), Named(FailureReason::NotWellFormed));
    for (const std::string stylesheet : {"", "<xsl:stylesheet", "<not-a-stylesheet/>"}) {
        EXPECT_EQ(FailureOfCall([&] { folivant::ConvertContent(content, stylesheet); }),
                  Named(FailureReason::StylesheetError))
            << stylesheet;
    }
}

TEST(Conversion, AnErrorDuringTheTransformationFails) {
    const std::string stylesheet =
        "<xsl:stylesheet version='1.0' xmlns:xsl='http://www.w3.org/1999/XSL/Transform'>"
        "<xsl:template match='/'><body><xsl:element name=\"{'a b'}\"/>rest</body>"
        "</xsl:template></xsl:stylesheet>";
    EXPECT_EQ(FailureOfCall([&] { folivant::ConvertContent(ContentXml(""), stylesheet); }),
              Named(FailureReason::TransformationError));
}

TEST(Conversion, TheTransformationWritesNoFile) {
    const testing_files::TempFolder folder;
    const std::string stylesheet =
        "<xsl:stylesheet version='1.1' xmlns:xsl='http://www.w3.org/1999/XSL/Transform'>"
        "<xsl:template match='/'><xsl:document href='" +
        folder / "written.html" + "'><body/></xsl:document><body/></xsl:template></xsl:stylesheet>";
    EXPECT_EQ(FailureOfCall([&] { folivant::ConvertContent(ContentXml(""), stylesheet); }),
              Named(FailureReason::TransformationError));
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
    // An external entity declared in the document stays empty; one from an unread definition is
    // not declared at all, so using it is an error.
    const std::string empty = "<p class=\"\">[]</p>";
    const std::pair<std::string, std::string> cases[] = {
        {WithDoctype("[<!ENTITY e SYSTEM \"" + fileUrl + "\">]", usesEntity), empty},
        {WithDoctype("[<!ENTITY e SYSTEM \"" + folder / "secret.txt" + "\">]", usesEntity), empty},
        {WithDoctype("SYSTEM \"" + dtdUrl + "\"", usesEntity), Named(FailureReason::NotWellFormed)},
        {WithDoctype("[<!ENTITY % p SYSTEM \"" + dtdUrl + "\"> %p;]", usesEntity),
         Named(FailureReason::NotWellFormed)},
    };
    for (const auto& [content, expected] : cases) {
        const std::string outcome = ConvertOrFail(content).value_or(FailureOf(content));
        EXPECT_NE(outcome.find(expected), std::string::npos) << content << "\n" << outcome;
        EXPECT_EQ(outcome.find("SECRET"), std::string::npos) << content;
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
    ExpectFailsWithinSeconds(WithDoctype("[" + laughs + "]", "<text:p>&a9;</text:p>"),
                             FailureReason::EntityExpansion);

    const std::string contents =
        "<text:table-of-content><text:index-body/></text:table-of-content>";
    ExpectFailsWithinSeconds(
        WithDoctype("[<!ENTITY e \"" + std::string(20000, 'x') + "\">]",
                    contents + "<text:h>" + Repeated("&e;", 20000) + "</text:h>"),
        FailureReason::EntityExpansion);
}

TEST(Conversion, NestingBeyondTheParserLimitFails) {
    const auto nested = [](int depth) {
        return ContentXml("<text:p>" + Repeated("<text:span>", depth) + "x" +
                          Repeated("</text:span>", depth) + "</text:p>");
    };
    // 253 spans in a paragraph in office:text: 257 levels, as deep as the parser reads.
    EXPECT_TRUE(ConvertOrFail(nested(253)).has_value());
    EXPECT_EQ(FailureOf(nested(254)), Named(FailureReason::TooDeep));
    EXPECT_EQ(FailureOf(nested(300)), Named(FailureReason::TooDeep));
    // An entity's content is parsed once and copied at every later reference.
    const std::string sections =
        Repeated("<text:section>", 200) + "x" + Repeated("</text:section>", 200);
    EXPECT_EQ(FailureOf(WithDoctype("[<!ENTITY a \"" + sections + "\"><!ENTITY b \"" +
                                        Repeated("<text:section>", 200) + "&a;" +
                                        Repeated("</text:section>", 200) + "\">]",
                                    "<text:p>&a;</text:p><text:p>&b;</text:p>")),
              Named(FailureReason::TooDeep));
}

// An outer cell repeated 1000 times holds a table whose cell is repeated 1000 times: each count
// is far below the stylesheet's limit, together they make a million 4 KB paragraphs. A budget
// smaller than the default one is reached sooner; the hostile suite reaches the default one.
TEST(Conversion, AResultPastTheMemoryBudgetFails) {
    const std::string inner =
        "<table:table><table:table-row><table:table-cell table:number-columns-repeated=\"1000\">"
        "<text:p>" +
        std::string(4096, 'x') + "</text:p></table:table-cell></table:table-row></table:table>";
    ExpectFailsWithinSeconds(
        ContentXml("<table:table><table:table-row><table:table-cell "
                   "table:number-columns-repeated=\"1000\">" +
                   inner + "</table:table-cell></table:table-row></table:table>"),
        FailureReason::MemoryBudget, Untimed(std::size_t{256} << 20));
}

// `count` attributes a0, a1, ... each followed by `value`, as a start tag or a declaration
// writes them.
std::string Attributes(int count, const std::string& value = "=\"\"") {
    std::string attributes;
    for (int i = 0; i < count; ++i) {
        attributes += " a" + std::to_string(i) + value;
    }
    return attributes;
}

std::string Utf16(const std::string& ascii) {
    std::string out = "\xFF\xFE";
    for (const char c : ascii) {
        out += c;
        out += '\0';
    }
    return out;
}

// libxml2 compares every attribute of a tag with every other one, inside one call that nothing
// interrupts (100,000 attributes: 141 s), so such tags are refused before parsing, however they
// are written.
TEST(Conversion, TagsWithTooManyAttributesAreRefusedBeforeParsing) {
    const auto paragraph = [](const std::string& attributes) {
        return ContentXml("<text:p" + attributes + ">x</text:p>");
    };
    std::string utf16 = paragraph(Attributes(1001));
    utf16.replace(utf16.find("UTF-8"), 5, "UTF-16");
    std::string declarations;
    for (int i = 0; i < 1001; ++i) {
        declarations += "<!ATTLIST text:p d" + std::to_string(i) + " CDATA \"\">";
    }
    std::string hidden = "&#60;text:span";
    for (int i = 0; i < 1001; ++i) {
        hidden += " b" + std::to_string(i) + "=&#34;&#34;";
    }
    const struct {
        const char* name;
        std::string content;
        std::string expected;
    } cases[] = {
        {"1000 attributes", paragraph(Attributes(1000)), "converted"},
        {"1001 attributes", paragraph(Attributes(1001)), Named(FailureReason::TooManyAttributes)},
        {"values holding >", paragraph(Attributes(1001, "=\">\"")),
         Named(FailureReason::TooManyAttributes)},
        {"UTF-16", Utf16(utf16), Named(FailureReason::TooManyAttributes)},
        {"declared defaults", WithDoctype("[" + declarations + "]", "<text:p>x</text:p>"),
         Named(FailureReason::TooManyAttributes)},
        {"declared defaults in a parameter entity",
         WithDoctype(
             "[<!ENTITY % p \"<!ATTLIST text:p" + Attributes(1001, " CDATA ''") + ">\"> %p;]",
             "<text:p>x</text:p>"),
         Named(FailureReason::TooManyAttributes)},
        {"a tag in an entity's character references",
         WithDoctype("[<!ENTITY e \"" + hidden + "/&#62;\">]", "<text:p>&e;</text:p>"),
         Named(FailureReason::TooManyAttributes)},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(FailureOf(c.content), c.expected) << c.name;
    }
}

// Small limits, so that documents built in a moment reach them; the defaults are checked by the
// hostile suite and the benchmark.
TEST(Conversion, ConversionsEndAtTheirLimits) {
    folivant::ConversionLimits quick;
    quick.time = std::chrono::milliseconds(100);
    folivant::ConversionLimits small;
    small.memoryBytes = std::size_t{16} << 20;
    folivant::ConversionLimits shortPage;
    shortPage.pageBytes = 64 * 1024;
    // Styles are parsed but never visited, so only the parse takes time.
    const std::string parseOnly =
        ContentXml("<text:p>x</text:p>", Repeated("<style:style style:name=\"s\"/>", 1000000));
    // A table of a thousand cells in each of a thousand cells: a small document, a long run.
    const std::string transformOnly = ContentXml(
        "<table:table><table:table-row><table:table-cell table:number-columns-repeated=\"1000\">"
        "<table:table><table:table-row><table:table-cell table:number-columns-repeated=\"1000\">"
        "<text:p>x</text:p></table:table-cell></table:table-row></table:table>"
        "</table:table-cell></table:table-row></table:table>");
    const struct {
        const char* name;
        std::string content;
        folivant::ConversionLimits limits;
        std::string expected;
    } cases[] = {
        {"time while parsing", parseOnly, quick, Named(FailureReason::TimeLimit)},
        {"time while transforming", transformOnly, quick, Named(FailureReason::TimeLimit)},
        {"memory while parsing", ContentXml("<text:p>" + std::string(20 << 20, 'x') + "</text:p>"),
         small, Named(FailureReason::MemoryBudget)},
        {"page", ContentXml("<text:p>" + std::string(64 * 1024, 'x') + "</text:p>"), shortPage,
         Named(FailureReason::PageTooLarge)},
        {"page of escaped text",
         ContentXml("<text:p>" + Repeated("&amp;", 16 * 1024) + "</text:p>"), shortPage,
         Named(FailureReason::PageTooLarge)},
        {"page within its limit",
         ContentXml("<text:p>" + std::string(60 * 1024, 'x') + "</text:p>"), shortPage,
         "converted"},
    };
    for (const auto& c : cases) {
        const auto start = ProcessorTime();
        EXPECT_EQ(FailureOf(c.content, c.limits), c.expected) << c.name;
        EXPECT_LT(ProcessorTime() - start, std::chrono::seconds(5)) << c.name;
    }
}

// A small content part keeps the default budget, whatever it expands to; a larger one gets time
// and memory in proportion to its bytes, the memory within half of the machine's.
TEST(Conversion, LimitsGrowWithTheContentsBytes) {
    using std::chrono::milliseconds;
    constexpr std::size_t kKiB = 1024;
    constexpr std::size_t kMiB = kKiB << 10;
    constexpr std::size_t kGiB = kMiB << 10;
    const folivant::ConversionLimits defaults;
    const struct {
        const char* name;
        std::size_t contentBytes;
        std::size_t machineMemory;
        milliseconds time;
        std::size_t memoryBytes;
    } cases[] = {
        {"empty", 0, 64 * kGiB, defaults.time, defaults.memoryBytes},
        {"a letter", 20 * kKiB, 64 * kGiB, defaults.time, defaults.memoryBytes},
        {"the most the default time holds", 10000 * kKiB, 64 * kGiB, defaults.time,
         defaults.memoryBytes},
        {"a KiB more", 10001 * kKiB, 64 * kGiB, milliseconds(10001), defaults.memoryBytes},
        {"the most the default memory holds", kGiB / 48, 64 * kGiB, milliseconds(21845),
         defaults.memoryBytes},
        {"a byte more", kGiB / 48 + 1, 64 * kGiB, milliseconds(21845), (kGiB / 48 + 1) * 48},
        {"a book of 20,000 pages", 124506385, 64 * kGiB, milliseconds(121588),
         std::size_t{124506385} * 48},
        {"the largest content part read", 256 * kMiB, 64 * kGiB, milliseconds(262144), 12 * kGiB},
        {"on a machine of 4 GiB", 256 * kMiB, 4 * kGiB, milliseconds(262144), 2 * kGiB},
        {"on a machine of 1 GiB", 256 * kMiB, kGiB, milliseconds(262144), defaults.memoryBytes},
        {"on a machine of unknown memory", 256 * kMiB, 0, milliseconds(262144),
         defaults.memoryBytes},
    };
    for (const auto& c : cases) {
        const folivant::ConversionLimits limits =
            folivant::LimitsForContent(c.contentBytes, c.machineMemory);
        EXPECT_EQ(limits.time, c.time) << c.name;
        EXPECT_EQ(limits.memoryBytes, c.memoryBytes) << c.name;
        EXPECT_EQ(limits.pageBytes, defaults.pageBytes) << c.name;
    }
}

TEST(Conversion, ContentPastItsLimitIsNotParsed) {
    EXPECT_EQ(FailureOf(std::string((std::size_t{256} << 20) + 1, ' ')),
              Named(FailureReason::ContentTooLarge));
}

TEST(Conversion, ReadsDeclaredEncodingsAndRefusesUnknownOnes) {
    std::string latin1 = ContentXml(
        "<text:p>Gr\xFC\xDF"
        "e</text:p>");
    latin1.replace(latin1.find("UTF-8"), 5, "ISO-8859-1");
    EXPECT_NE(Convert(latin1).find("<p class=\"\">Grüße</p>"), std::string::npos);
    std::string unknown = ContentXml("<text:p>x</text:p>");
    unknown.replace(unknown.find("UTF-8"), 5, "X-NO-SUCH-ENCODING");
    EXPECT_EQ(FailureOf(unknown), Named(FailureReason::NotWellFormed));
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
    for (const std::string& path : {folder / "missing.xml", folder.path()}) {
        EXPECT_EQ(FailureOfCall([&] { folivant::ConvertContentFile(path, Stylesheet(), page); }),
                  Named(FailureReason::Other))
            << path;
    }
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
