// The embedded stylesheet, rule by rule: small content.xml bodies and the body they must become.

#include <map>
#include <ostream>
#include <regex>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "folivant/conversion.h"
#include "folivant/failure.h"
#include "folivant/stylesheet.h"
#include "test_files.h"

namespace {

// ConvertContent's result must start with exactly this text and end with kBodyEnd; RawBody checks
// both and returns what lies between them.
const std::string kBodyStart = "<!DOCTYPE html>\n<body xmlns=\"http://www.w3.org/1999/xhtml\">";
const std::string kBodyEnd = "</body>";

// Generated identifiers are numbered in the order they first appear, so a row can show that a
// contents entry links to its heading's anchor without depending on the processor's scheme.
std::string NumberIdentifiers(const std::string& markup) {
    // Captures the attribute name, an optional "#", and the value. Only values that match "id"
    // followed by letters and digits are renumbered; others, such as "footnote-i" or a bookmark's
    // "B", pass through unchanged.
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
        // try_emplace keeps the number a value got first, so a link and its anchor agree:
        // href="#idk3", name="idk3", name="idq9" become href="#ID1", name="ID1", name="ID2".
        auto [entry, fresh] = numbers.try_emplace(value, "ID" + std::to_string(numbers.size() + 1));
        // Text between matches is copied as it stands; only the matched attribute is rewritten,
        // keeping its "#".
        out.append(last, (*match)[0].first);
        out += (*match)[1].str() + "=\"" + (*match)[2].str() + entry->second + "\"";
        last = (*match)[0].second;
    }
    // The text after the last match, or the whole markup when nothing matched.
    out.append(last, markup.cend());
    return out;
}

// The inside of the result's body for a whole content part.
std::string RawBody(const std::string& content) {
    const std::string result = folivant::ConvertContent(content, folivant::LoadStylesheet());
    // rfind from position 0 is a prefix test. EXPECT rather than ASSERT lets the other checks
    // report as well.
    EXPECT_EQ(result.rfind(kBodyStart, 0), 0u) << result;
    EXPECT_GE(result.size(), kBodyStart.size() + kBodyEnd.size()) << result;
    EXPECT_EQ(result.substr(result.size() - kBodyEnd.size()), kBodyEnd) << result;
    // Cuts off the fixed start and end, leaving only the converted body content.
    return result.substr(kBodyStart.size(), result.size() - kBodyStart.size() - kBodyEnd.size());
}

// The same for `body` as the inside of office:text, its identifiers numbered.
std::string Convert(const std::string& body, const std::string& automaticStyles = "") {
    // Identifiers are numbered after the frame is cut off, so ID1 is the first identifier inside
    // the body.
    return NumberIdentifiers(RawBody(testing_files::ContentXml(body, automaticStyles)));
}

// name becomes the GoogleTest parameter name through RuleName, so it must be unique within its
// array and hold only letters, digits and underscores. automaticStyles goes to ContentXml together
// with the body.
struct RuleCase {
    const char* name;
    std::string body;
    std::string expected;
    std::string automaticStyles = "";
};

// GoogleTest would otherwise print the case's bytes, padding included.
void PrintTo(const RuleCase& rule, std::ostream* out) {
    *out << rule.name;
}

// Each INSTANTIATE_TEST_SUITE_P below runs ProducesTheBody once for every row of its array.
class StylesheetRules : public ::testing::TestWithParam<RuleCase> {};

TEST_P(StylesheetRules, ProducesTheBody) {
    // The whole numbered body is compared, so any extra or missing markup fails the row.
    EXPECT_EQ(Convert(GetParam().body, GetParam().automaticStyles), GetParam().expected);
}

std::string RuleName(const ::testing::TestParamInfo<RuleCase>& info) {
    return info.param.name;
}

// Headings A, B, C... at the outline levels `levels`, and the output at the element levels
// `shown`.
std::string Headings(const std::vector<std::string>& levels) {
    // Levels go into the attribute as written, so entities such as "&#10;" reach the parser as
    // characters. Headings({"2", "x"}) gives <text:h text:outline-level="2">A</text:h><text:h
    // text:outline-level="x">B</text:h>.
    std::string headings;
    for (std::size_t i = 0; i < levels.size(); ++i) {
        headings += "<text:h text:outline-level=\"" + levels[i] + "\">" +
                    std::string(1, static_cast<char>('A' + i)) + "</text:h>";
    }
    return headings;
}
std::string HeadingsOut(const std::vector<int>& shown) {
    std::string headings;
    for (std::size_t i = 0; i < shown.size(); ++i) {
        // Anchors are numbered ID1, ID2 and so on in order. NumberIdentifiers gives the same
        // numbers whenever the headings' identifiers first appear in this order, including when
        // contents entries list them first.
        const std::string tag = "h" + std::to_string(shown[i]);
        headings += "<" + tag + " class=\"\"><a name=\"ID" + std::to_string(i + 1) + "\"></a>" +
                    std::string(1, static_cast<char>('A' + i)) + "</" + tag + ">";
    }
    return headings;
}

// Each row's body must convert to exactly its expected markup. A paragraph without a style gets
// class="", and a heading gets an empty anchor before its text. In HeadingLevelIsReadAsANumber,
// "&#10;04&#9;" becomes 4, "1.5" becomes 1 and "6.5" becomes 6. In the annotation row, the creator
// and the date become meta elements while the date-string's text stays. A tracked deletion leaves
// only the comment.
const RuleCase kTextRules[] = {
    {"EmptyParagraphHoldsALineBreak", "<text:p/>", "<p class=\"\"><br/></p>"},
    {"ParagraphWithOnlyASpaceHasNoBreak", "<text:p><text:s/></text:p>", "<p class=\"\"> </p>"},
    {"DotsInStyleNamesBecomeUnderscores", "<text:p text:style-name=\"P1.a\">x</text:p>",
     "<p class=\"P1_a\">x</p>"},
    {"SpaceBetweenSpansSeparatesWords",
     "<text:p><text:span text:style-name=\"T1\">Hello</text:span> "
     "<text:span text:style-name=\"T2\">world</text:span></text:p>",
     "<p class=\"\"><span class=\"T1\">Hello</span> <span class=\"T2\">world</span></p>"},
    {"NonAsciiTextIsKept", "<text:p>Grüße – 日本語 😀</text:p>",
     "<p class=\"\">Grüße – 日本語 😀</p>"},
    {"ElementsWithoutARulePassTheirContentThrough",
     "<text:section><text:p>page <text:page-number>3</text:page-number><!-- c --><?pi x?></text:p>"
     "</text:section>",
     "<p class=\"\">page 3</p>"},
    {"HeadingWithoutALevelIsH1", "<text:h text:style-name=\"Heading.1\">A</text:h>",
     "<h1 class=\"Heading_1\"><a name=\"ID1\"></a>A</h1>"},
    {"HeadingLevelEightIsH6", "<text:h text:outline-level=\"8\">A</text:h>",
     "<h6 class=\"\"><a name=\"ID1\"></a>A</h6>"},
    {"HeadingLevelNineIsH6", "<text:h text:outline-level=\"9\">A</text:h>",
     "<h6 class=\"\"><a name=\"ID1\"></a>A</h6>"},
    // A level is read as a number, with whitespace around it collapsed; a fraction counts as its
    // whole part.
    {"HeadingLevelIsReadAsANumber",
     Headings({" 2", "3 ", "&#10;04&#9;", "+5", "2.0", "1.5", "5.9", "6.5"}),
     HeadingsOut({2, 3, 4, 5, 2, 1, 5, 6})},
    // Whatever the level, the element is one of h1 to h6: no h0, hx, hr, head or html.
    {"HeadingLevelBelowOneOrNoNumberIsH1",
     Headings({"0", "-5", "0.5", "x", "NaN", "r", "ead", "tml", "2 3", "x:y", ""}),
     HeadingsOut({1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1})},
    {"TabIsASpaceAndLineBreakABr", "<text:p>a<text:tab/>b<text:line-break/>c</text:p>",
     "<p class=\"\">a b<br/>c</p>"},
    {"LinkKeepsItsHrefAsWritten",
     "<text:p><text:a xlink:href=\"../a b.odt#x?y=1&amp;z\">l</text:a></text:p>",
     "<p class=\"\"><a href=\"../a b.odt#x?y=1&amp;z\">l</a></p>"},
    {"LinkWithoutHrefGetsAnEmptyOne", "<text:p><text:a>l</text:a></text:p>",
     "<p class=\"\"><a href=\"\">l</a></p>"},
    {"BookmarkIsAnAnchorAroundAHiddenSpace",
     "<text:p><text:bookmark-start text:name=\"B\"/>b<text:bookmark-end text:name=\"B\"/>"
     "<text:bookmark text:name=\"C\"/></text:p>",
     "<p class=\"\"><a name=\"B\"><span style=\"font-size: 0px\"> </span></a>b"
     "<a name=\"C\"><span style=\"font-size: 0px\"> </span></a></p>"},
    {"BookmarkWithoutNameGetsAnEmptyOne", "<text:p><text:bookmark/></text:p>",
     "<p class=\"\"><a name=\"\"><span style=\"font-size: 0px\"> </span></a></p>"},
    {"AnnotationGivesAuthorAndDateThenItsParagraphs",
     "<text:p>t<office:annotation><dc:creator>Ann &amp; Bo</dc:creator>"
     "<dc:date>2021-05-01</dc:date>"
     "<meta:date-string xmlns:meta=\"urn:oasis:names:tc:opendocument:xmlns:meta:1.0\">1 May"
     "</meta:date-string><text:p>remark</text:p></office:annotation></text:p>",
     "<p class=\"\">t<meta name=\"author\" content=\"Ann &amp; Bo\"/>"
     "<meta name=\"DC.creator\" content=\"Ann &amp; Bo\"/><meta name=\"revised\" "
     "content=\"2021-05-01\"/><meta name=\"DC.date\" content=\"2021-05-01\"/>1 May"
     "<p class=\"\">remark</p></p>"},
    {"TrackedChangesGiveOnlyTheComment",
     "<text:tracked-changes><text:changed-region text:id=\"c1\"><text:deletion>"
     "<office:change-info><dc:creator>A</dc:creator><dc:date>2020</dc:date></office:change-info>"
     "<text:p>deleted</text:p></text:deletion></text:changed-region></text:tracked-changes>"
     "<text:p>a<text:change text:change-id=\"c1\"/>b</text:p>",
     "<!-- Document has track-changes on --><p class=\"\">ab</p>"},
};

// A paragraph with a run of spaces of `count` between brackets, and the output showing `count`
// spaces there.
std::string Spaces(const std::string& count) {
    // The count goes into text:c unchecked: Spaces("2") gives <text:p>[<text:s
    // text:c="2"/>]</text:p>.
    return "<text:p>[<text:s text:c=\"" + count + "\"/>]</text:p>";
}
std::string BracketedSpaces(std::size_t count) {
    // BracketedSpaces(0) gives "[]" with nothing between the brackets.
    return "<p class=\"\">[" + std::string(count, ' ') + "]</p>";
}

// A missing count gives one space. Zero, negative, non-numeric and empty counts give none.
// Fractions round up, "2.5" to 3 and "32.5" to 33, and 100000 spaces are written out in full.
const RuleCase kSpaceRules[] = {
    {"SpaceWithoutCountIsOne", "<text:p>[<text:s/>]</text:p>", BracketedSpaces(1)},
    {"SpaceCountZeroGivesNothing", Spaces("0"), BracketedSpaces(0)},
    {"SpaceCountBelowZeroGivesNothing", Spaces("-4"), BracketedSpaces(0)},
    {"SpaceCountFractionRoundsUp", Spaces("2.5"), BracketedSpaces(3)},
    {"SpaceCountFractionAboveThirtyRounds", Spaces("32.5"), BracketedSpaces(33)},
    {"SpaceCountOfThirty", Spaces("30"), BracketedSpaces(30)},
    {"SpaceCountOfSeventyFive", Spaces("75"), BracketedSpaces(75)},
    {"SpaceCountOfAHundredThousand", Spaces("100000"), BracketedSpaces(100000)},
    {"SpaceCountNotANumberGivesNothing", Spaces("many"), BracketedSpaces(0)},
    {"SpaceCountEmptyGivesNothing", Spaces(""), BracketedSpaces(0)},
};

// A footnote whose citation "i" gives the anchor "footnote-i". kNoteEntry5 is the entry the page
// shows for it after the text: a citation line, then the note's two paragraphs.
const char* const kNote5 =
    "<text:note text:id=\"ftn5\" text:note-class=\"footnote\"><text:note-citation>i"
    "</text:note-citation><text:note-body><text:p>first</text:p><text:p>second</text:p>"
    "</text:note-body></text:note>";
const char* const kNoteEntry5 =
    "<p><a name=\"footnote-i\"><sup>i</sup>:</a></p><p class=\"\">first</p><p "
    "class=\"\">second</p>";

// Anchors come from the citation text alone, so a footnote and an endnote both cited "1" both link
// to, and both name, "footnote-1". A note inside a recorded deletion is missing from the text, yet
// its entry still appears.
const RuleCase kNoteRules[] = {
    {"NoteLinksToItsEntryAfterTheText", std::string("<text:p>a") + kNote5 + "b</text:p>",
     std::string("<p class=\"\">a<a href=\"#footnote-i\"><sup>i</sup></a>b</p>") + kNoteEntry5},
    {"NotesWithEqualCitationsGiveEqualAnchors",
     "<text:p><text:note text:note-class=\"footnote\"><text:note-citation>1</text:note-citation>"
     "<text:note-body><text:p>F</text:p></text:note-body></text:note><text:note "
     "text:note-class=\"endnote\"><text:note-citation>1</text:note-citation><text:note-body>"
     "<text:p>E</text:p></text:note-body></text:note></text:p>",
     "<p class=\"\"><a href=\"#footnote-1\"><sup>1</sup></a><a href=\"#footnote-1\"><sup>1</sup>"
     "</a></p><p><a name=\"footnote-1\"><sup>1</sup>:</a></p><p class=\"\">F</p>"
     "<p><a name=\"footnote-1\"><sup>1</sup>:</a></p><p class=\"\">E</p>"},
    {"NoteInsideARecordedDeletionStillGetsItsEntry",
     std::string("<text:tracked-changes><text:changed-region><text:deletion><text:p>gone") +
         kNote5 + "</text:p></text:deletion></text:changed-region></text:tracked-changes>",
     std::string("<!-- Document has track-changes on -->") + kNoteEntry5},
};

// GoogleTest names each case Text/StylesheetRules.ProducesTheBody/ followed by the row's name.
INSTANTIATE_TEST_SUITE_P(Text, StylesheetRules, ::testing::ValuesIn(kTextRules), RuleName);
INSTANTIATE_TEST_SUITE_P(Spaces, StylesheetRules, ::testing::ValuesIn(kSpaceRules), RuleName);
INSTANTIATE_TEST_SUITE_P(Notes, StylesheetRules, ::testing::ValuesIn(kNoteRules), RuleName);

// A content part nested in the text is no document of its own: it passes its content through,
// and the note section comes once, at the end of the page.
const RuleCase kNestedDocumentRules[] = {
    {"NestedDocumentContentPassesThrough",
     std::string("<text:p>a") + kNote5 +
         "<office:document-content><office:body><office:text><text:p>inner</text:p>"
         "</office:text></office:body></office:document-content></text:p>",
     std::string("<p class=\"\">a<a href=\"#footnote-i\"><sup>i</sup></a><p class=\"\">inner</p>"
                 "</p>") +
         kNoteEntry5},
};

// The nested part's paragraph stays inside the outer paragraph, and kNoteEntry5 comes only once,
// after everything.
INSTANTIATE_TEST_SUITE_P(NestedDocuments, StylesheetRules,
                         ::testing::ValuesIn(kNestedDocumentRules), RuleName);

// L1 numbers levels 1 and 3 and has bullets at level 2; L2.b has bullets at level 1. A list's
// class is its style name, "_" and its level, keeping any dots, as in "L2.b_1".
const char* const kListStyles =
    "<text:list-style style:name=\"L1\"><text:list-level-style-number text:level=\"1\"/>"
    "<text:list-level-style-bullet text:level=\"2\"/><text:list-level-style-number "
    "text:level=\"3\"/></text:list-style><text:list-style style:name=\"L2.b\">"
    "<text:list-level-style-bullet text:level=\"1\"/></text:list-style>";

std::string List(const std::string& style, const std::string& items) {
    // An empty style leaves out the attribute, which gives the class "_1".
    return "<text:list" + (style.empty() ? "" : " text:style-name=\"" + style + "\"") + ">" +
           items + "</text:list>";
}
std::string Item(const std::string& content) {
    return "<text:list-item>" + content + "</text:list-item>";
}
// One item holding the paragraph "x"; kLiX further down is what the page makes of it.
const std::string kItemX = Item("<text:p>x</text:p>");
// The start of an item that shows no number.
const std::string kLiNoMarker = "<li style=\"list-style-type: none\">";

// Inner lists follow the outermost list's style, whatever style they name: L1 gives ol at level 1,
// ul at level 2 and ol at level 3. So NestedListsTakeTheOutermostStyle expects ol, ul, ol with the
// classes L1_1, L1_2 and L1_3. With two list styles of the same name, a numbered level in either
// one gives ol.
const RuleCase kListRules[] = {
    {"NumberedLevelBecomesOl", List("L1", kItemX),
     "<ol class=\"L1_1\"><li><p class=\"\">x</p></li></ol>", kListStyles},
    {"BulletLevelBecomesUlAndKeepsDots", List("L2.b", kItemX),
     "<ul class=\"L2.b_1\"><li><p class=\"\">x</p></li></ul>", kListStyles},
    {"StyleNotInTheContentGivesUl", List("Elsewhere", kItemX),
     "<ul class=\"Elsewhere_1\"><li><p class=\"\">x</p></li></ul>", kListStyles},
    {"ListWithoutStyleGivesUl", List("", kItemX),
     "<ul class=\"_1\"><li><p class=\"\">x</p></li></ul>", kListStyles},
    // The items that hold only a list show no marker of their own, bullets neither.
    {"NestedListsTakeTheOutermostStyle", List("L1", Item(List("X", Item(List("Y", kItemX))))),
     "<ol class=\"L1_1\">" + kLiNoMarker + "<ul class=\"L1_2\">" + kLiNoMarker +
         "<ol class=\"L1_3\"><li><p class=\"\">x</p></li></ol></li></ul></li></ol>",
     kListStyles},
    {"ANumberedLevelInAnyListStyleOfTheNameGivesOl", List("L3", kItemX),
     "<ol class=\"L3_1\"><li><p class=\"\">x</p></li></ol>",
     "<text:list-style style:name=\"L3\"><text:list-level-style-bullet text:level=\"1\"/>"
     "</text:list-style><text:list-style style:name=\"L3\"><text:list-level-style-number "
     "text:level=\"1\"/></text:list-style>"},
    {"ListHeaderHasNoLi",
     List("L1", "<text:list-header><text:p>head</text:p></text:list-header>" + kItemX),
     "<ol class=\"L1_1\"><p class=\"\">head</p><li><p class=\"\">x</p></li></ol>", kListStyles},
};

INSTANTIATE_TEST_SUITE_P(Lists, StylesheetRules, ::testing::ValuesIn(kListRules), RuleName);

// N numbers 1, 2, 3 and its second level a, b, c from 3 (c); R numbers in Roman capitals from 4;
// B has bullets.
const char* const kNumberingStyles =
    "<text:list-style style:name=\"N\"><text:list-level-style-number text:level=\"1\" "
    "style:num-format=\"1\" style:num-suffix=\".\"/><text:list-level-style-number "
    "text:level=\"2\" style:num-format=\"a\" text:start-value=\"3\"/></text:list-style>"
    "<text:list-style style:name=\"R\"><text:list-level-style-number text:level=\"1\" "
    "style:num-format=\"I\" text:start-value=\" 4 \"/></text:list-style><text:list-style "
    "style:name=\"B\"><text:list-level-style-bullet text:level=\"1\"/></text:list-style>";

// A list of `items` items of style `style`, with `attributes` in its start tag.
std::string Numbered(const std::string& style, int items, const std::string& attributes = "") {
    // `attributes` must begin with a space, as " text:continue-numbering=\"true\"" does.
    // Numbered("N", 2) is an N list of two kItemX items.
    std::string list = "<text:list text:style-name=\"" + style + "\"" + attributes + ">";
    for (int i = 0; i < items; ++i) {
        list += kItemX;
    }
    return list + "</text:list>";
}
// A paragraph between two lists, for rows where the continued list is not the next sibling.
const std::string kBetween = "<text:p>between</text:p>";
const std::string kBetweenOut = "<p class=\"\">between</p>";
const std::string kLiX = "<li><p class=\"\">x</p></li>";

// In the first row the lists number 1 and 2, the continued list starts at 3 for its two items, and
// the next starts at 5. Spaces around "true" and around an id are ignored. An ol gets start and
// type only where they are not the defaults: R starts at 4 with type I. After 1999999999 and
// 2000000000, the continuing list starts at 2000000001. After 2147483647, the next list gets no
// start, because 2147483648 is past what HTML reads.
const RuleCase kNumberingRules[] = {
    {"ContinuedNumberingGoesOnAfterTheListBefore",
     Numbered("N", 2) + kBetween + Numbered("N", 2, " text:continue-numbering=\"true\"") +
         Numbered("N", 1, " text:continue-numbering=\" true \""),
     "<ol class=\"N_1\">" + kLiX + kLiX + "</ol>" + kBetweenOut + "<ol class=\"N_1\" start=\"3\">" +
         kLiX + kLiX + "</ol><ol class=\"N_1\" start=\"5\">" + kLiX + "</ol>",
     kNumberingStyles},
    // Only the list just before, and only when it has the same list style.
    {"ContinuedNumberingNeedsTheSameStyleJustBefore",
     Numbered("N", 2) + Numbered("B", 1) + Numbered("N", 1, " text:continue-numbering=\"true\"") +
         Numbered("N", 1, " text:continue-numbering=\"false\""),
     "<ol class=\"N_1\">" + kLiX + kLiX + "</ol><ul class=\"B_1\">" + kLiX +
         "</ul><ol class=\"N_1\">" + kLiX + "</ol><ol class=\"N_1\">" + kLiX + "</ol>",
     kNumberingStyles},
    // A list names the list it continues by its xml:id, here the list that continued the first.
    {"ContinuedListGoesOnAfterTheListItNames",
     Numbered("N", 2, " xml:id=\"first\"") + Numbered("R", 1) +
         Numbered("N", 1, " xml:id=\"second\" text:continue-list=\"first\"") + Numbered("B", 1) +
         Numbered("N", 1, " text:continue-list=\" second \""),
     "<ol class=\"N_1\">" + kLiX + kLiX + "</ol><ol class=\"R_1\" start=\"4\" type=\"I\">" + kLiX +
         "</ol><ol class=\"N_1\" start=\"3\">" + kLiX + "</ol><ul class=\"B_1\">" + kLiX +
         "</ul><ol class=\"N_1\" start=\"4\">" + kLiX + "</ol>",
     kNumberingStyles},
    // A named list that is not there, or comes later, is not continued, and a list that names one
    // does not continue the list before it either.
    {"ContinuedListThatIsNotThereStartsAnew",
     Numbered("N", 2) +
         Numbered("N", 1, " text:continue-list=\"missing\" text:continue-numbering=\"true\"") +
         Numbered("N", 1, " text:continue-list=\"later\"") + Numbered("N", 1, " xml:id=\"later\""),
     "<ol class=\"N_1\">" + kLiX + kLiX + "</ol><ol class=\"N_1\">" + kLiX +
         "</ol><ol class=\"N_1\">" + kLiX + "</ol><ol class=\"N_1\">" + kLiX + "</ol>",
     kNumberingStyles},
    // An item's start value restarts the count there, also for the list that continues.
    {"StartValuesOfLevelsAndItemsGiveTheNumbers",
     "<text:list text:style-name=\"R\">" + kItemX +
         "<text:list-item text:start-value=\"10\"><text:p>x</text:p>" + List("", kItemX) +
         "</text:list-item>" + kItemX + "</text:list>" +
         Numbered("R", 1, " text:continue-numbering=\"true\""),
     "<ol class=\"R_1\" start=\"4\" type=\"I\">" + kLiX +
         "<li value=\"10\"><p class=\"\">x</p><ul class=\"R_2\">" + kLiX + "</ul></li>" + kLiX +
         "</ol><ol class=\"R_1\" start=\"12\" type=\"I\">" + kLiX + "</ol>",
     kNumberingStyles},
    {"InnerLevelsStartAtTheirOwnStartValue",
     List("N", Item("<text:p>x</text:p>" + List("", kItemX + kItemX))),
     "<ol class=\"N_1\"><li><p class=\"\">x</p><ol class=\"N_2\" start=\"3\" type=\"a\">" + kLiX +
         kLiX + "</ol></li></ol>",
     kNumberingStyles},
    // An item that holds a list but no paragraph shows no number and takes none, here in a list
    // and in the one that continues it; the item after it gets its number in the page.
    {"ItemsHoldingOnlyAListTakeNoNumber",
     List("N", kItemX + Item(List("", kItemX)) + kItemX) +
         "<text:list text:style-name=\"N\" text:continue-numbering=\"true\">" +
         Item(List("", kItemX)) + kItemX + "</text:list>",
     "<ol class=\"N_1\">" + kLiX + kLiNoMarker + "<ol class=\"N_2\" start=\"3\" type=\"a\">" +
         kLiX +
         "</ol></li><li value=\"2\"><p class=\"\">x</p></li></ol><ol class=\"N_1\" "
         "start=\"3\">" +
         kLiNoMarker + "<ol class=\"N_2\" start=\"3\" type=\"a\">" + kLiX +
         "</ol></li><li value=\"3\"><p class=\"\">x</p></li></ol>",
     kNumberingStyles},
    // A list in an item without a number goes on counting from the list before it at its level,
    // when no item of a level above took a number in between; so does a second list in an item.
    {"ListsInItemsWithoutANumberGoOnCounting",
     List("N", Item("<text:p>x</text:p>" + List("", kItemX + kItemX)) + Item(List("", kItemX)) +
                   Item("<text:p>x</text:p>" + List("", kItemX) + List("", kItemX))),
     "<ol class=\"N_1\"><li><p class=\"\">x</p><ol class=\"N_2\" start=\"3\" type=\"a\">" + kLiX +
         kLiX + "</ol></li>" + kLiNoMarker + "<ol class=\"N_2\" start=\"5\" type=\"a\">" + kLiX +
         "</ol></li><li value=\"2\"><p class=\"\">x</p><ol class=\"N_2\" start=\"3\" "
         "type=\"a\">" +
         kLiX + "</ol><ol class=\"N_2\" start=\"4\" type=\"a\">" + kLiX + "</ol></li></ol>",
     kNumberingStyles},
    // A list that continues another goes on counting at every level: its first item holds only
    // a list, which goes on from the last list at that level.
    {"NestedListOfAContinuedListGoesOnCounting",
     "<text:list text:style-name=\"N\" xml:id=\"a\">" + Item(List("", kItemX + kItemX)) +
         "</text:list>" + kBetween + "<text:list text:style-name=\"N\" text:continue-list=\"a\">" +
         Item(List("", kItemX)) + "</text:list>",
     "<ol class=\"N_1\">" + kLiNoMarker + "<ol class=\"N_2\" start=\"3\" type=\"a\">" + kLiX +
         kLiX + "</ol></li></ol>" + kBetweenOut + "<ol class=\"N_1\">" + kLiNoMarker +
         "<ol class=\"N_2\" start=\"5\" type=\"a\">" + kLiX + "</ol></li></ol>",
     kNumberingStyles},
    // Restarts and items without a number in one list.
    {"RestartsCountPastItemsWithoutANumber",
     List("N", kItemX + Item(List("", kItemX)) +
                   "<text:list-item text:start-value=\"7\"><text:p>x</text:p></text:list-item>" +
                   Item(List("", kItemX)) + kItemX),
     "<ol class=\"N_1\">" + kLiX + kLiNoMarker + "<ol class=\"N_2\" start=\"3\" type=\"a\">" +
         kLiX + "</ol></li><li value=\"7\"><p class=\"\">x</p></li>" + kLiNoMarker +
         "<ol class=\"N_2\" start=\"3\" type=\"a\">" + kLiX +
         "</ol></li><li value=\"8\"><p class=\"\">x</p></li></ol>",
     kNumberingStyles},
    // Numbers of 10^9 and more are written out in digits, up to the largest that HTML reads.
    {"LargeNumbersAreWrittenInDigits",
     "<text:list text:style-name=\"N\"><text:list-item text:start-value=\"1999999999\">"
     "<text:p>x</text:p></text:list-item>" +
         kItemX + "</text:list>" + Numbered("N", 1, " text:continue-numbering=\"true\"") +
         "<text:list text:style-name=\"N\"><text:list-item text:start-value=\"2147483647\">"
         "<text:p>x</text:p></text:list-item></text:list>" +
         Numbered("N", 1, " text:continue-numbering=\"true\"") + Numbered("G", 1),
     "<ol class=\"N_1\"><li value=\"1999999999\"><p class=\"\">x</p></li>" + kLiX +
         "</ol><ol class=\"N_1\" start=\"2000000001\">" + kLiX +
         "</ol><ol class=\"N_1\"><li value=\"2147483647\"><p class=\"\">x</p></li></ol>"
         "<ol class=\"N_1\">" +
         kLiX + "</ol><ol class=\"G_1\" start=\"1000000000\">" + kLiX + "</ol>",
     std::string(kNumberingStyles) +
         "<text:list-style style:name=\"G\"><text:list-level-style-number text:level=\"1\" "
         "text:start-value=\"1000000000\"/></text:list-style>"},
    // Values that are no whole number HTML reads, and start values in a list with bullets.
    {"OnlyNumbersThatHtmlReadsAreKept",
     "<text:list text:style-name=\"N\"><text:list-item text:start-value=\"two\"><text:p>x</text:p>"
     "</text:list-item><text:list-item text:start-value=\"-1\"><text:p>x</text:p></text:list-item>"
     "<text:list-item text:start-value=\"99999999999\"><text:p>x</text:p></text:list-item>"
     "<text:list-item text:start-value=\"0\"><text:p>x</text:p></text:list-item></text:list>"
     "<text:list text:style-name=\"B\"><text:list-item text:start-value=\"5\"><text:p>x</text:p>"
     "</text:list-item></text:list>",
     "<ol class=\"N_1\">" + kLiX + kLiX + kLiX +
         "<li value=\"0\"><p class=\"\">x</p></li></ol>"
         "<ul class=\"B_1\">" +
         kLiX + "</ul>",
     kNumberingStyles},
    // Recorded deletions are not shown, so the list after one continues nothing.
    {"ADeletedListIsNotContinued",
     "<text:tracked-changes><text:changed-region><text:deletion>" + Numbered("N", 2) +
         "</text:deletion></text:changed-region></text:tracked-changes>" +
         Numbered("N", 1, " text:continue-numbering=\"true\""),
     "<!-- Document has track-changes on --><ol class=\"N_1\">" + kLiX + "</ol>", kNumberingStyles},
};

INSTANTIATE_TEST_SUITE_P(Numbering, StylesheetRules, ::testing::ValuesIn(kNumberingRules),
                         RuleName);

std::string Table(const std::string& inside) {
    // The table's class keeps the dot of "Table1.x", while cell and column classes turn dots into
    // underscores.
    return "<table:table table:style-name=\"Table1.x\">" + inside + "</table:table>";
}
std::string Row(const std::string& cells) {
    return "<table:table-row>" + cells + "</table:table-row>";
}
// `attributes` must begin with a space; the cell holds one paragraph of `text`.
std::string Cell(const std::string& attributes = "", const std::string& text = "c") {
    return "<table:table-cell" + attributes + "><text:p>" + text + "</text:p></table:table-cell>";
}
// The output of Table() whose body rows are `rows`.
std::string TableOut(const std::string& rows, const std::string& before = "<colgroup></colgroup>") {
    return "<table class=\"Table1.x\">" + before + "<tbody>" + rows + "</tbody></table>";
}
// A default Cell() as the page shows it.
const std::string kTd = "<td><p class=\"\">c</p></td>";

// A repeat that is not a positive whole number shows the cell once: "0", "-2", "2.5" and "many"
// each give one td. A covered cell is dropped with its text, and a spanning cell gets colspan and
// rowspan. Header rows go into thead only when they hold a row, and a nested table's header rows
// stay inside that table.
const RuleCase kTableRules[] = {
    {"TableWithoutHeaderRowsHasNoThead", Table(Row(Cell())), TableOut("<tr>" + kTd + "</tr>")},
    {"EmptyTableKeepsColgroupAndTbody", "<table:table/>",
     "<table class=\"\"><colgroup></colgroup><tbody></tbody></table>"},
    {"HeaderRowsGoIntoThead",
     Table("<table:table-header-rows>" + Row(Cell("", "h")) + "</table:table-header-rows>" +
           Row(Cell())),
     TableOut("<tr>" + kTd + "</tr>",
              "<colgroup></colgroup><thead><tr><td><p class=\"\">h</p></td></tr></thead>")},
    {"HeaderRowsWithoutARowGiveNoThead",
     Table("<table:table-header-rows><text:soft-page-break/></table:table-header-rows>" +
           Row(Cell())),
     TableOut("<tr>" + kTd + "</tr>")},
    {"ColumnsGiveColsWithSpanAndUnderscoredClass",
     Table("<table:table-column table:style-name=\"Table1.A\" "
           "table:number-columns-repeated=\"2\"/><table:table-column/>" +
           Row(Cell())),
     TableOut("<tr>" + kTd + "</tr>",
              "<colgroup><col span=\"2\" class=\"Table1_A\"/><col/></colgroup>")},
    // Groups of columns and rows nest; their rows keep the document's order.
    {"GroupedRowsAndColumnsAreShownInOrder",
     Table("<table:table-column-group><table:table-header-columns><table:table-column "
           "table:style-name=\"A\"/></table:table-header-columns><table:table-columns>"
           "<table:table-column table:number-columns-repeated=\"2\"/></table:table-columns>"
           "</table:table-column-group><table:table-column/><table:table-row-group>"
           "<table:table-header-rows>" +
           Row(Cell("", "h")) + "</table:table-header-rows><table:table-rows>" +
           Row(Cell("", "1")) + "</table:table-rows></table:table-row-group>" + Row(Cell("", "2")) +
           "<table:table-row-group><table:table-row-group>" +
           Row(Cell(" table:number-columns-repeated=\"2\"", "3")) +
           "</table:table-row-group></table:table-row-group>"),
     TableOut("<tr><td><p class=\"\">1</p></td></tr><tr><td><p class=\"\">2</p></td></tr>"
              "<tr><td><p class=\"\">3</p></td><td><p class=\"\">3</p></td></tr>",
              "<colgroup><col class=\"A\"/><col span=\"2\"/><col/></colgroup><thead><tr><td><p "
              "class=\"\">h</p></td></tr></thead>")},
    {"HeaderRowsOfANestedTableStayInIt",
     Table("<table:table-row-group>" +
           Row("<table:table-cell><table:table><table:table-header-rows>" + Row(Cell("", "h")) +
               "</table:table-header-rows></table:table></table:table-cell>") +
           "</table:table-row-group>"),
     TableOut("<tr><td><table class=\"\"><colgroup></colgroup><thead><tr><td><p "
              "class=\"\">h</p></td></tr></thead><tbody></tbody></table></td></tr>")},
    {"CellSpanningTwoColumnsAndItsCoveredCell",
     Table(Row(Cell(" table:style-name=\"Table1.A1\" table:number-columns-spanned=\"2\" "
                    "table:number-rows-spanned=\"3\"") +
               "<table:covered-table-cell><text:p>hidden</text:p></table:covered-table-cell>")),
     TableOut("<tr><td class=\"Table1_A1\" colspan=\"2\" rowspan=\"3\"><p class=\"\">c</p></td>"
              "</tr>")},
    {"CellRepeatedThreeTimesRepeatsItsContent",
     Table(Row(Cell(" table:number-columns-repeated=\"3\""))),
     TableOut("<tr>" + kTd + kTd + kTd + "</tr>")},
    {"CellRepeatedZeroTimesCountsAsOne", Table(Row(Cell(" table:number-columns-repeated=\"0\""))),
     TableOut("<tr>" + kTd + "</tr>")},
    {"CellRepeatNotAPositiveWholeNumberShowsTheCellOnce",
     Table(Row(Cell(" table:number-columns-repeated=\"-2\"") +
               Cell(" table:number-columns-repeated=\"2.5\"") +
               Cell(" table:number-columns-repeated=\"many\""))),
     TableOut("<tr>" + kTd + kTd + kTd + "</tr>")},
};

INSTANTIATE_TEST_SUITE_P(Tables, StylesheetRules, ::testing::ValuesIn(kTableRules), RuleName);

std::string Frame(const std::string& attributes, const std::string& inside) {
    // The frame sits inside a paragraph, as every expected output shows.
    return "<text:p><draw:frame" + attributes + ">" + inside + "</draw:frame></text:p>";
}
const std::string kImage = "<draw:image xlink:href=\"Pictures/p.png\"/>";
// An image in a frame anchored as-char or to a character stays inline; any other anchor, or none,
// adds display: block.
const std::string kInlineImage =
    "<img style=\"width: 100%; height: 100%;\" alt=\"\" src=\"Pictures/p.png\"/>";
const std::string kBlockImage =
    "<img style=\"width: 100%; height: 100%; display: block;\" alt=\"\" src=\"Pictures/p.png\"/>";
std::string FrameOut(const std::string& inside) {
    // A frame's div carries the border style, with class "" when the frame has no style name.
    return "<p class=\"\"><div class=\"\" style=\"border: 1px solid #888;\">" + inside +
           "</div></p>";
}

// Sizes follow the border in the div's style, and "fr.1" becomes the class "fr_1". The title's
// text follows the img, and the escaped description becomes its alt. An image outside a frame
// gives nothing at all.
const RuleCase kFrameRules[] = {
    {"FrameWithSizeAndDescribedImage",
     Frame(" draw:style-name=\"fr.1\" text:anchor-type=\"paragraph\" svg:width=\"2.5cm\" "
           "svg:height=\"1in\"",
           kImage + "<svg:title>Title</svg:title><svg:desc>A &lt;desc&gt;</svg:desc>"),
     "<p class=\"\"><div class=\"fr_1\" style=\"border: 1px solid #888; width: 2.5cm; height: "
     "1in;\"><img style=\"width: 100%; height: 100%; display: block;\" alt=\"A &lt;desc&gt;\" "
     "src=\"Pictures/p.png\"/>Title</div></p>"},
    {"ImageAnchoredAsCharIsInline", Frame(" text:anchor-type=\"as-char\"", kImage),
     FrameOut(kInlineImage)},
    {"ImageAnchoredToACharacterIsInline", Frame(" text:anchor-type=\"character\"", kImage),
     FrameOut(kInlineImage)},
    {"ImageAnchoredToAParagraphIsABlock", Frame(" text:anchor-type=\"paragraph\"", kImage),
     FrameOut(kBlockImage)},
    {"ImageWithoutAnchorIsABlock", Frame("", kImage), FrameOut(kBlockImage)},
    {"ImageOutsideAFrameGivesNothing", "<text:p><draw:a>" + kImage + "</draw:a></text:p>",
     "<p class=\"\"></p>"},
    {"TextBoxPassesItsParagraphsThrough",
     Frame("", "<draw:text-box><text:p>boxed</text:p></draw:text-box>"),
     FrameOut("<p class=\"\">boxed</p>")},
};

INSTANTIATE_TEST_SUITE_P(Frames, StylesheetRules, ::testing::ValuesIn(kFrameRules), RuleName);

// The page may be saved and opened in a browser later, where a link or a picture address runs
// a script, reads a local file or tells another host that the page was read. Browsers ignore
// tabs and line breaks in addresses, leading spaces and letter case, and read "\\" as "/".

// A value as the document writes it, and whether the page keeps it.
struct WrittenCase {
    // The value is put into the XML as written, so "&#9;" reaches the document as a tab and
    // "&amp;" as "&".
    const char* written;
    bool kept;
};

// The kept addresses below are written without characters that the page escapes.
TEST(StylesheetSafety, LinksKeepOnlyWebMailAndRelativeTargets) {
    // A kept href is copied unchanged; an unkept one becomes empty. In C++ the literal
    // "\\\\evil.example\\share" holds two backslashes before the host. An empty href is among the
    // kept values.
    const WrittenCase cases[] = {
        {"http://example.org/a?b=c", true},
        {"HTTPS://example.org/", true},
        {"mailto:someone@example.org", true},
        {"#bookmark", true},
        {"../other.odt#a:b", true},
        {"folder/file.odt", true},
        {"./a:b", true},
        {"", true},
        {"javascript:alert(1)", false},
        {"JaVaScRiPt:alert(1)", false},
        {"java&#9;script:alert(1)", false},
        {"java&#10;scr&#13;ipt:alert(1)", false},
        {"  javascript:alert(1)", false},
        {"&#10; javascript:alert(1)", false},
        {"data:text/html,x", false},
        {"file:///etc/passwd", false},
        {"vbscript:x", false},
        {"ftp://example.org/", false},
        {"//evil.example/x", false},
        {"\\\\evil.example\\share", false},
        {"c:/secret.txt", false},
    };
    // The streamed value names the case that failed.
    for (const auto& c : cases) {
        EXPECT_EQ(
            Convert("<text:p><text:a xlink:href=\"" + std::string(c.written) +
                    "\">l</text:a></text:p>"),
            "<p class=\"\"><a href=\"" + std::string(c.kept ? c.written : "") + "\">l</a></p>")
            << c.written;
    }
}

// Only pictures of the package: nothing that a browser would fetch from elsewhere.
TEST(StylesheetSafety, PicturesKeepOnlyRelativeSources) {
    // Only package-relative sources are kept. A scheme, a leading "//" or backslashes, or such an
    // address after a space gives an empty src.
    const WrittenCase cases[] = {
        {"Pictures/p.png", true},
        {"../p.png", true},
        {"Pictures/a:b.png", true},
        {"http://evil.example/p.png", false},
        {"HTTPS://evil.example/p.png", false},
        {"//evil.example/p.png", false},
        {" //evil.example/p.png", false},
        {"/\\evil.example/p.png", false},
        {"\\\\evil.example\\p.png", false},
        {"data:image/png;base64,AAAA", false},
        {"file:///etc/p.png", false},
        {"ht&#9;tp://evil.example/p.png", false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Convert(Frame("", "<draw:image xlink:href=\"" + std::string(c.written) + "\"/>")),
                  FrameOut("<img style=\"width: 100%; height: 100%; display: block;\" alt=\"\" "
                           "src=\"" +
                           std::string(c.kept ? c.written : "") + "\"/>"))
            << c.written;
    }
}

// A size is copied into the frame's style only as a length; anything else could place the
// frame over the whole view, hide it or fetch.
TEST(StylesheetSafety, FrameSizesAreCopiedOnlyAsLengths) {
    // As the cases show, a length is one optional sign, digits with an optional fraction or a
    // leading dot, then a unit or "%". "3.em" and ".5mm" pass, while "2 cm", "2", "1e3cm",
    // "2cmcm", "--2cm" and a trailing ";" fail.
    const WrittenCase cases[] = {
        {"2.5cm", true},
        {"120px", true},
        {"50%", true},
        {"1in", true},
        {"-1pt", true},
        {".5mm", true},
        {"3.em", true},
        {"12pc", true},
        {"100vw; position: fixed; left: 0; top: -1000px; z-index: 99; opacity: 0", false},
        {"2cm; background-image: url(http://evil.example/x)", false},
        {"2 cm", false},
        {"cm", false},
        {"2", false},
        {"2.5.1cm", false},
        {"1e3cm", false},
        {"", false},
        {"2cm;", false},
        {"c2m", false},
        {"2cmcm", false},
        {"--2cm", false},
    };
    for (const auto& c : cases) {
        // For "2.5cm" the expected style is "border: 1px solid #888; width: 2.5cm; height:
        // 2.5cm;". For a rejected size it is the border alone.
        const std::string size(c.written);
        EXPECT_EQ(Convert(Frame(" svg:width=\"" + size + "\" svg:height=\"" + size + "\"", "")),
                  "<p class=\"\"><div class=\"\" style=\"border: 1px solid #888;" +
                      (c.kept ? " width: " + size + "; height: " + size + ";" : "") +
                      "\"></div></p>")
            << size;
    }
}

// The source's title template and the stored paragraph "stored entry" do not reach the page. The
// index title's paragraph opens a div of class toc, and the entries are rebuilt from the headings.
const std::string kContents =
    "<text:table-of-content text:name=\"C\"><text:table-of-content-source><text:index-title-"
    "template>Template</text:index-title-template></text:table-of-content-source><text:index-body>"
    "<text:index-title><text:p>Contents</text:p></text:index-title><text:p>stored entry</text:p>"
    "</text:index-body></text:table-of-content>";
// The div stays open here; each row closes it after its entries.
const std::string kContentsTitle = "<div class=\"toc\"><p class=\"\">Contents</p>";

// Level 8 gives the class toc_outline_level_8 but an h6, and a heading with no level gives level
// 1. " 2" gives 2, "12 " gives 12, and "2 3" gives 1, while "x" and "2.0" stay as written. An
// entry's text drops spaces and tabs but takes the note's citation and body, giving
// "ABCifirstsecond". A heading inside a deletion gets an entry but no heading, and other indexes
// keep their template text.
const RuleCase kContentsRules[] = {
    {"ContentsWithoutHeadingsYieldsItsTitleOnly", kContents, kContentsTitle + "</div>"},
    {"ContentsListEveryHeadingAtItsWrittenLevel",
     kContents + "<text:h text:outline-level=\"8\">Deep</text:h><text:h>Plain</text:h>",
     kContentsTitle + "<p class=\"toc_outline_level_8\"><a href=\"#ID1\">Deep</a></p>"
                      "<p class=\"toc_outline_level_1\"><a href=\"#ID2\">Plain</a></p></div>"
                      "<h6 class=\"\"><a name=\"ID1\"></a>Deep</h6><h1 class=\"\"><a "
                      "name=\"ID2\"></a>Plain</h1>"},
    {"ContentsEntryHoldsNoteTextButNoSpaces",
     kContents + "<text:h>A<text:s/>B<text:tab/>C" + kNote5 + "</text:h>",
     kContentsTitle +
         "<p class=\"toc_outline_level_1\"><a href=\"#ID1\">ABCifirstsecond</a></p></div>"
         "<h1 class=\"\"><a name=\"ID1\"></a>A B C<a href=\"#footnote-i\"><sup>i</sup></a></h1>" +
         kNoteEntry5},
    {"ContentsReadTheLevelAsTheHeadingDoes",
     kContents + "<text:h text:outline-level=\" 2\">A</text:h><text:h text:outline-level=\"2 3\">"
                 "B</text:h><text:h text:outline-level=\"12 \">C</text:h>",
     kContentsTitle + "<p class=\"toc_outline_level_2\"><a href=\"#ID1\">A</a></p>"
                      "<p class=\"toc_outline_level_1\"><a href=\"#ID2\">B</a></p>"
                      "<p class=\"toc_outline_level_12\"><a href=\"#ID3\">C</a></p></div>"
                      "<h2 class=\"\"><a name=\"ID1\"></a>A</h2><h1 class=\"\"><a "
                      "name=\"ID2\"></a>B</h1><h6 class=\"\"><a name=\"ID3\"></a>C</h6>"},
    // The entry's class keeps a level that is no whole number as written, where the heading is
    // one of h1 to h6.
    {"ContentsKeepALevelThatIsNoWholeNumberAsWritten",
     kContents + Headings({"x", "2.0", "-5", "0"}),
     kContentsTitle +
         "<p class=\"toc_outline_level_x\"><a href=\"#ID1\">A</a></p>"
         "<p class=\"toc_outline_level_2.0\"><a href=\"#ID2\">B</a></p>"
         "<p class=\"toc_outline_level_-5\"><a href=\"#ID3\">C</a></p>"
         "<p class=\"toc_outline_level_0\"><a href=\"#ID4\">D</a></p></div>" +
         HeadingsOut({1, 2, 1, 1})},
    {"HeadingInsideARecordedDeletionStillGetsAnEntry",
     kContents + "<text:tracked-changes><text:changed-region><text:deletion><text:h>Gone</text:h>"
                 "</text:deletion></text:changed-region></text:tracked-changes>",
     kContentsTitle + "<p class=\"toc_outline_level_1\"><a href=\"#ID1\">Gone</a></p></div>"
                      "<!-- Document has track-changes on -->"},
    {"OtherIndexesPassThroughWhole",
     "<text:alphabetical-index><text:alphabetical-index-source><text:index-title-template>"
     "Index</text:index-title-template></text:alphabetical-index-source><text:index-body>"
     "<text:index-title><text:p>Title</text:p></text:index-title><text:p>entry</text:p>"
     "</text:index-body></text:alphabetical-index>",
     "Index<p class=\"\">Title</p><p class=\"\">entry</p>"},
};

INSTANTIATE_TEST_SUITE_P(Contents, StylesheetRules, ::testing::ValuesIn(kContentsRules), RuleName);

std::size_t Occurrences(const std::string& text, const std::string& part) {
    std::size_t count = 0;
    // The search restarts one character after each hit, so overlapping occurrences also count.
    for (auto at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) {
        ++count;
    }
    return count;
}

// More copies than the processor's recursion limit of 3000 would allow one call per copy.
TEST(StylesheetCounts, RepeatsACellFiveThousandTimesWithItsContent) {
    const std::string body = Convert(Table(Row(Cell(" table:number-columns-repeated=\"5000\""))));
    EXPECT_EQ(Occurrences(body, kTd), 5000u);
    // The size leaves room for nothing else: the table of an empty row plus exactly 5000 cells.
    EXPECT_EQ(body.size(), TableOut("<tr></tr>").size() + 5000 * kTd.size());
}

// The reason of the failure that converting `body` ends with, or "converted".
std::string FailureOf(const std::string& body) {
    // Only folivant::Failure is caught; any other exception propagates to GoogleTest and fails the
    // test as an error.
    try {
        Convert(body);
        return "converted";
    } catch (const folivant::Failure& failure) {
        return folivant::NameOf(failure.reason());
    }
}

TEST(StylesheetCounts, CountsTooLargeToShowFailTheConversion) {
    const std::string repeatLimit = folivant::NameOf(folivant::FailureReason::RepeatLimit);
    // One billion is already refused, and "1e400" is beyond the range of a double; both space runs
    // and cell repeats are checked.
    for (const std::string count : {"1000000000", "1e400"}) {
        EXPECT_EQ(FailureOf(Spaces(count)), repeatLimit) << count;
        EXPECT_EQ(FailureOf(Table(Row(Cell(" table:number-columns-repeated=\"" + count + "\"")))),
                  repeatLimit)
            << count;
    }
}

// Only office:text is shown, so a spreadsheet, presentation or drawing shows nothing.
TEST(StylesheetDocumentKinds, OtherBodiesGiveAnEmptyBody) {
    const std::string text = testing_files::ContentXml("<text:p>not shown</text:p>");
    for (const std::string kind : {"spreadsheet", "presentation", "drawing"}) {
        // Every "office:text>" in the part, in the start tag and the end tag alike, is renamed to
        // the other kind.
        const std::string content =
            std::regex_replace(text, std::regex("office:text>"), "office:" + kind + ">");
        // RawBody still checks the fixed start and end, so the result must be a complete page with
        // an empty body.
        EXPECT_EQ(RawBody(content), "") << kind;
    }
}

// Heading identifiers are the processor's: ASCII letters and digits starting with a letter, each
// heading its own, and the same in its anchor and in every contents entry.
TEST(StylesheetIdentifiers, NameEachHeadingTheSameEverywhere) {
    const std::string contents =
        "<text:table-of-content><text:index-body/></text:table-of-content>";
    // Two contents blocks surround heading A in the text and heading B inside a note body. RawBody
    // keeps the processor's own identifiers instead of numbering them.
    const std::string body = RawBody(testing_files::ContentXml(
        contents +
        "<text:h>A</text:h><text:p><text:note><text:note-citation>1</text:note-citation>"
        "<text:note-body><text:h>B</text:h></text:note-body></text:note></text:p>" +
        contents));
    // The anchor must be followed at once by the heading's letter, which picks out heading anchors
    // and not note anchors.
    static const std::regex anchor(R"re(<a name="([^"]*)"></a>(A|B)<)re");
    static const std::regex entry(R"re(<a href="#([^"]*)">(A|B)</a>)re");
    std::map<std::string, std::string> anchors;
    for (auto m = std::sregex_iterator(body.begin(), body.end(), anchor);
         m != std::sregex_iterator(); ++m) {
        EXPECT_TRUE(std::regex_match((*m)[1].str(), std::regex("[A-Za-z][A-Za-z0-9]*"))) << (*m)[1];
        // emplace fails on a second anchor for the same letter, so each heading must have exactly
        // one anchor.
        EXPECT_TRUE(anchors.emplace((*m)[2], (*m)[1]).second) << (*m)[2];
    }
    // ASSERT stops the test here, because anchors["A"] below would otherwise add an empty value
    // for a missing heading.
    ASSERT_EQ(anchors.size(), 2u) << body;
    EXPECT_NE(anchors["A"], anchors["B"]);
    int entries = 0;
    for (auto m = std::sregex_iterator(body.begin(), body.end(), entry);
         m != std::sregex_iterator(); ++m, ++entries) {
        EXPECT_EQ((*m)[1], anchors[(*m)[2]]) << (*m)[0];
    }
    // Two headings in each of two contents blocks give four entries, each checked against its
    // heading's anchor.
    EXPECT_EQ(entries, 4) << body;
}

}  // namespace
