/*
 * Tests of folivant::PageFile, which gathers appended text and on Commit writes it behind a
 * byte-order mark, with every line break turned into CR LF. The parameterised cases feed pieces
 * through WritePage and compare the bytes. The other tests check that a failed or uncommitted page
 * leaves no file, and that entries already beside the page do not stop it.
 */
#include "folivant/page_file.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "folivant/replacing_file.h"
#include "test_files.h"

using namespace testing_files;

namespace {

struct LineCase {
    const char* name;
    std::vector<std::string> pieces;  // appended one after another
    std::string lines;                // what follows the byte-order mark
};

// Appends the pieces in order, then commits; without the Commit no page is written.
void WritePage(const std::string& path, const std::vector<std::string>& pieces) {
    folivant::PageFile page(path);
    for (const std::string& piece : pieces) {
        page.Append(piece);
    }
    page.Commit();
}

// Printed by name, so a failure says which case it was.
void PrintTo(const LineCase& line, std::ostream* out) {
    *out << line.name;
}

class PageFileLines : public ::testing::TestWithParam<LineCase> {};

// The entry list checks that only the page stays, with no temporary file beside it.
TEST_P(PageFileLines, EndsEveryLineWithCrLf) {
    TempFolder temp;
    WritePage(temp / "content.html", GetParam().pieces);
    EXPECT_EQ(ReadFile(temp / "content.html"), "\xEF\xBB\xBF" + GetParam().lines);
    EXPECT_EQ(EntryNames(temp.path()), std::vector<std::string>{"content.html"});
}

// Every non-empty result ends in CR LF even when the input did not. A CR that ends a piece is held
// until the next piece shows whether an LF follows: CrLfSplitBetweenPieces gives one break,
// CrEndingAPieceThenCr gives two. LF then CR counts as two breaks. Big uses 3 << 20 = 3145728
// bytes of x.
INSTANTIATE_TEST_SUITE_P(
    Cases, PageFileLines,
    ::testing::Values(LineCase{"Empty", {""}, ""}, LineCase{"NothingAppended", {}, ""},
                      LineCase{"OneLineWithoutEnd", {"<body/>"}, "<body/>\r\n"},
                      LineCase{"LoneLf", {"a\nb"}, "a\r\nb\r\n"},
                      LineCase{"LoneCr", {"a\rb"}, "a\r\nb\r\n"},
                      LineCase{"CrLfKept", {"a\r\nb\r\n"}, "a\r\nb\r\n"},
                      LineCase{"Mixed", {"a\r\n\rb\n\nc"}, "a\r\n\r\nb\r\n\r\nc\r\n"},
                      LineCase{"LfCrIsTwoBreaks", {"a\n\rb"}, "a\r\n\r\nb\r\n"},
                      LineCase{"CrLfSplitBetweenPieces", {"a\r", "\nb"}, "a\r\nb\r\n"},
                      LineCase{"CrEndingAPieceThenCr", {"a\r", "\r", "b"}, "a\r\n\r\nb\r\n"},
                      LineCase{"LineAcrossPieces", {"a", "", "b\n"}, "ab\r\n"},
                      LineCase{"NonAscii", {"é ß 中文\n"}, "é ß 中文\r\n"},
                      LineCase{"Big",
                               {std::string(3 << 20, 'x') + "\ny"},
                               std::string(3 << 20, 'x') + "\r\ny\r\n"}),
    [](const auto& info) { return info.param.name; });

TEST(PageFile, FailureLeavesNoFile) {
    TempFolder temp;
    WriteFile(temp / "file", "");
    // The page's parent is a file, so creating the page fails with a FileFailure and no entry is
    // added.
    EXPECT_THROW(WritePage(temp / "file/content.html", {"x"}), folivant::FileFailure);
    EXPECT_EQ(EntryNames(temp.path()), std::vector<std::string>{"file"});
}

TEST(PageFile, AnUncommittedPageLeavesNothing) {
    TempFolder temp;
    {
        // The page goes out of scope without Commit, so the folder stays empty.
        folivant::PageFile page(temp / "content.html");
        page.Append("half a page");
    }
    EXPECT_EQ(EntryNames(temp.path()), std::vector<std::string>{});
}

// Whatever a package unpacked beside the page, the page is written: its temporary file has a
// name of its own each time.
TEST(PageFile, EntriesBesideThePageDoNotStopIt) {
    TempFolder temp;
    // These names could clash with a temporary name derived from the page's own name; all three
    // must stay untouched after the page is written.
    for (const char* name : {"content.html", "content.html.part", ".folivant-.part"}) {
        WriteFile(temp / name, "from the package");
    }
    WritePage(temp / "content.html", {"page"});
    EXPECT_EQ(ReadFile(temp / "content.html"), "\xEF\xBB\xBFpage\r\n");
    EXPECT_EQ(EntryNames(temp.path()),
              (std::vector<std::string>{".folivant-.part", "content.html", "content.html.part"}));
}

}  // namespace
