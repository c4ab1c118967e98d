#include "folivant/page_file.h"

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <optional>

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include "folivant/failure.h"
#include "test_files.h"

using namespace testing_files;

namespace {

struct LineCase {
    const char* name;
    std::vector<std::string> pieces;  // appended one after another
    std::string lines;                // what follows the byte-order mark
};

// The entries of `folder`, sorted.
std::vector<std::string> EntriesOf(const std::string& folder) {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        names.push_back(entry.path().filename());
    }
    std::sort(names.begin(), names.end());
    return names;
}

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
    EXPECT_EQ(EntriesOf(temp.path()), std::vector<std::string>{"content.html"});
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
    EXPECT_THROW(WritePage(temp / "file/content.html", {"x"}), folivant::FileFailure);
    EXPECT_EQ(EntriesOf(temp.path()), std::vector<std::string>{"file"});
}

TEST(PageFile, AnUncommittedPageLeavesNothing) {
    TempFolder temp;
    {
        folivant::PageFile page(temp / "content.html");
        page.Append("half a page");
    }
    EXPECT_EQ(EntriesOf(temp.path()), std::vector<std::string>{});
}

// Whatever a package unpacked beside the page, the page is written: its temporary file has a
// name of its own each time.
TEST(PageFile, EntriesBesideThePageDoNotStopIt) {
    TempFolder temp;
    for (const char* name : {"content.html", "content.html.part", ".folivant-.part"}) {
        WriteFile(temp / name, "from the package");
    }
    WritePage(temp / "content.html", {"page"});
    EXPECT_EQ(ReadFile(temp / "content.html"), "\xEF\xBB\xBFpage\r\n");
    EXPECT_EQ(EntriesOf(temp.path()),
              (std::vector<std::string>{".folivant-.part", "content.html", "content.html.part"}));
}

using Step = folivant::FileFailure::Step;

// What a failed file leaves: the step that failed, its text, and the folder as it was.
struct Failed {
    Step step;
    std::string text;
};

// Writes `bytes` as the file `name` in `folder`; the failure, if any.
std::optional<Failed> Replace(const std::string& folder, const std::string& name,
                              const std::string& bytes) {
    try {
        folivant::ReplacingFile file(folder + name);
        file.Write(bytes);
        file.Commit();
        return std::nullopt;
    } catch (const folivant::FileFailure& failure) {
        return Failed{failure.step(), failure.what()};
    }
}

TEST(ReplacingFile, ReplacesTheOldFileWhole) {
    TempFolder temp;
    WriteFile(temp / "page.html", "old");
    EXPECT_FALSE(Replace(temp.path(), "page.html", "new"));
    EXPECT_EQ(ReadFile(temp / "page.html"), "new");
    EXPECT_EQ(EntriesOf(temp.path()), std::vector<std::string>{"page.html"});
}

TEST(ReplacingFile, CreationFailureNamesThePathAndTheReason) {
    const std::optional<Failed> failed = Replace("/nonexistent-folder/", "page.html", "x");
    ASSERT_TRUE(failed);
    EXPECT_EQ(failed->step, Step::Create);
    EXPECT_EQ(failed->text,
              "Cannot create file \"/nonexistent-folder/page.html\". No such file or directory");
}

TEST(ReplacingFile, AFolderInTheWayIsACreationFailure) {
    TempFolder temp;
    ASSERT_EQ(::mkdir((temp / "page.html").c_str(), 0700), 0);
    const std::optional<Failed> failed = Replace(temp.path(), "page.html", "x");
    ASSERT_TRUE(failed);
    EXPECT_EQ(failed->step, Step::Create);
    EXPECT_EQ(failed->text, "Cannot create file \"" + temp / "page.html" + "\". Is a directory");
    EXPECT_EQ(EntriesOf(temp.path()), std::vector<std::string>{"page.html"});
}

// A write that fails as on a full disk: the old file keeps every byte, and nothing else stays.
TEST(ReplacingFile, AFailedWriteKeepsTheOldFile) {
    TempFolder temp;
    const std::string old(4000, 'o');
    WriteFile(temp / "page.html", old);
    std::optional<Failed> failed;
    {
        const ScopedFileSizeLimit limit(10000);
        failed = Replace(temp.path(), "page.html", std::string(20000, 'n'));
    }
    ASSERT_TRUE(failed);
    EXPECT_EQ(failed->step, Step::Write);
    EXPECT_EQ(failed->text, "Cannot create file \"" + temp / "page.html" + "\". File too large");
    EXPECT_EQ(ReadFile(temp / "page.html"), old);
    EXPECT_EQ(EntriesOf(temp.path()), std::vector<std::string>{"page.html"});
}

TEST(ReplacingFile, AnUncommittedFileLeavesTheOldOne) {
    TempFolder temp;
    WriteFile(temp / "page.html", "old");
    {
        folivant::ReplacingFile file(temp / "page.html");
        file.Write("half");
    }
    EXPECT_EQ(ReadFile(temp / "page.html"), "old");
    EXPECT_EQ(EntriesOf(temp.path()), std::vector<std::string>{"page.html"});
}

// An old file that cannot be replaced (immutable for root, in a folder without write access for
// others) keeps its bytes, and the failure says that it cannot be overwritten.
TEST(ReplacingFile, AnOldFileThatCannotBeReplacedStays) {
    TempFolder temp;
    const std::string page = temp / "page.html";
    WriteFile(page, "old");
    const bool root = ::geteuid() == 0;
    if (root && std::system(("chattr +i '" + page + "' 2>/dev/null").c_str()) != 0) {
        GTEST_SKIP() << "the temporary folder's file system cannot make a file immutable";
    }
    if (!root) {
        ASSERT_EQ(::chmod(temp.path().c_str(), 0500), 0);
    }
    const std::optional<Failed> failed = Replace(temp.path(), "page.html", "new");
    std::system(("chattr -i '" + page + "' 2>/dev/null").c_str());
    ::chmod(temp.path().c_str(), 0700);
    ASSERT_TRUE(failed);
    EXPECT_EQ(failed->step, Step::Replace);
    EXPECT_EQ(failed->text, "Cannot overwrite file \"" + page + "\".");
    EXPECT_EQ(ReadFile(page), "old");
    EXPECT_EQ(EntriesOf(temp.path()), std::vector<std::string>{"page.html"});
}

// Whatever stands under the name, a link to a file, a dangling link or a file, is replaced
// itself: nothing is ever written through it.
TEST(ReplacingFile, NeverWritesThroughALinkUnderItsName) {
    TempFolder temp, outside;
    WriteFile(outside / "victim", "victim");
    ASSERT_EQ(::symlink((outside / "victim").c_str(), (temp / "link.html").c_str()), 0);
    ASSERT_EQ(::symlink((outside / "created").c_str(), (temp / "dangling.html").c_str()), 0);
    for (const char* name : {"link.html", "dangling.html"}) {
        EXPECT_FALSE(Replace(temp.path(), name, "new")) << name;
        EXPECT_FALSE(std::filesystem::is_symlink(temp / name)) << name;
        EXPECT_EQ(ReadFile(temp / name), "new") << name;
    }
    EXPECT_EQ(ReadFile(outside / "victim"), "victim");
    EXPECT_FALSE(Exists(outside / "created"));
}

}  // namespace
