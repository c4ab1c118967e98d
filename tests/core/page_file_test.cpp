#include "folivant/page_file.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include "folivant/failure.h"
#include "test_files.h"

using namespace testing_files;

namespace {

struct LineCase {
    const char* name;
    std::vector<std::string> pieces;  // appended one after another
    std::string lines;                // what follows the byte-order mark
};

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

TEST_P(PageFileLines, EndsEveryLineWithCrLf) {
    TempFolder temp;
    WritePage(temp / "content.html", GetParam().pieces);
    EXPECT_EQ(ReadFile(temp / "content.html"), "\xEF\xBB\xBF" + GetParam().lines);
    EXPECT_FALSE(Exists(temp / "content.html.part"));
}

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
    EXPECT_THROW(WritePage(temp / "file/content.html", {"x"}), folivant::Failure);
    EXPECT_FALSE(Exists(temp / "file/content.html.part"));
}

TEST(PageFile, AFolderInTheWayIsAFailure) {
    TempFolder temp;
    ASSERT_EQ(::mkdir((temp / "content.html").c_str(), 0700), 0);
    EXPECT_THROW(WritePage(temp / "content.html", {"x"}), folivant::Failure);
    EXPECT_FALSE(Exists(temp / "content.html.part"));
}

TEST(PageFile, AnUncommittedPageLeavesNothing) {
    TempFolder temp;
    {
        folivant::PageFile page(temp / "content.html");
        page.Append("half a page");
    }
    EXPECT_FALSE(Exists(temp / "content.html"));
    EXPECT_FALSE(Exists(temp / "content.html.part"));
}

TEST(OutputFile, CreationFailureNamesThePathAndTheReason) {
    try {
        folivant::OutputFile file("/nonexistent-folder/page.html");
        FAIL() << "created";
    } catch (const folivant::Failure& failure) {
        EXPECT_STREQ(
            failure.what(),
            "Cannot create file \"/nonexistent-folder/page.html\". No such file or directory");
    }
}

// Whatever stands under the name, a link to a file, a dangling link or a file, is never written
// to nor through.
TEST(OutputFile, NeverWritesThroughAnEntryUnderItsName) {
    TempFolder temp, outside;
    WriteFile(outside / "victim", "victim");
    WriteFile(temp / "existing.html", "old");
    ASSERT_EQ(::symlink((outside / "victim").c_str(), (temp / "link.html").c_str()), 0);
    ASSERT_EQ(::symlink((outside / "created").c_str(), (temp / "dangling.html").c_str()), 0);
    for (const char* name : {"link.html", "dangling.html", "existing.html"}) {
        EXPECT_THROW(folivant::OutputFile(temp / name), folivant::Failure) << name;
    }
    EXPECT_EQ(ReadFile(outside / "victim"), "victim");
    EXPECT_FALSE(Exists(outside / "created"));
    EXPECT_EQ(ReadFile(temp / "existing.html"), "old");
}

}  // namespace
