// The embedded stylesheet, rule by rule: small content.xml bodies and the body they must become.

#include <map>
#include <regex>

#include <gtest/gtest.h>

#include "folivant/conversion.h"
#include "folivant/stylesheet.h"
#include "test_files.h"

namespace {

const std::string kBodyStart = "<!DOCTYPE html>\n<body xmlns=\"http://www.w3.org/1999/xhtml\">";
const std::string kBodyEnd = "</body>";

// Generated identifiers are numbered in the order they first appear, so a row can show that a
// contents entry links to its heading's anchor without depending on the processor's scheme.
std::string NumberIdentifiers(const std::string& markup) {
    static const std::regex identifier(R"re((name|href)="(#?)([^"]*)")re");
    std::map<std::string, std::string> numbers;
    std::string out;
    auto last = markup.cbegin();
    for (auto match = std::sregex_iterator(markup.begin(), markup.end(), identifier);
         match != std::sregex_iterator(); ++match) {
        const std::string value = (*match)[3];
        if (!std::regex_match(value, std::regex("id[A-Za-z0-9]+"))) {
            continue;
        }
        auto [entry, fresh] = numbers.try_emplace(value, "ID" + std::to_string(numbers.size() + 1));
        out.append(last, (*match)[0].first);
        out += (*match)[1].str() + "=\"" + (*match)[2].str() + entry->second + "\"";
        last = (*match)[0].second;
    }
    out.append(last, markup.cend());
    return out;
}

// The inside of the result's body for `body` as the inside of office:text.
std::string Convert(const std::string& body, const std::string& automaticStyles = "") {
    const std::string result = folivant::ConvertContent(
        testing_files::ContentXml(body, automaticStyles), folivant::LoadStylesheet());
    EXPECT_EQ(result.rfind(kBodyStart, 0), 0u) << result;
    EXPECT_EQ(result.substr(result.size() - kBodyEnd.size()), kBodyEnd) << result;
    return NumberIdentifiers(
        result.substr(kBodyStart.size(), result.size() - kBodyStart.size() - kBodyEnd.size()));
}

struct RuleCase {
    const char* name;
    std::string body;
    std::string expected;
    std::string automaticStyles = "";
};

class StylesheetRules : public ::testing::TestWithParam<RuleCase> {};

TEST_P(StylesheetRules, ProducesTheBody) {
    EXPECT_EQ(Convert(GetParam().body, GetParam().automaticStyles), GetParam().expected);
}

const RuleCase kTextRules[] = {
    {"EmptyParagraphHoldsALineBreak", "<text:p/>", "<p class=\"\"><br/></p>"},
    {"ParagraphWithOnlyASpaceHasNoBreak", "<text:p><text:s/></text:p>", "<p class=\"\"> </p>"},
    {"DotsInStyleNamesBecomeUnderscores", "<text:p text:style-name=\"P1.a\">x</text:p>",
     "<p class=\"P1_a\">x</p>"},
    {"SpaceBetweenSpansSeparatesWords",
     "<text:p><text:span text:style-name=\"T1\">Hello</text:span> "
     "<text:span text:style-name=\"T2\">world</text:span></text:p>",
     "<p class=\"\"><span class=\"T1\">Hello</span> <span class=\"T2\">world</span></p>"},
};

INSTANTIATE_TEST_SUITE_P(Text, StylesheetRules, ::testing::ValuesIn(kTextRules),
                         [](const auto& info) { return info.param.name; });

}  // namespace
