#include "folivant/replacing_file.h"

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include "test_files.h"

using namespace testing_files;

namespace {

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
    EXPECT_EQ(EntryNames(temp.path()), std::vector<std::string>{"page.html"});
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
    EXPECT_EQ(EntryNames(temp.path()), std::vector<std::string>{"page.html"});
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
    EXPECT_EQ(EntryNames(temp.path()), std::vector<std::string>{"page.html"});
}

TEST(ReplacingFile, AnUncommittedFileLeavesTheOldOne) {
    TempFolder temp;
    WriteFile(temp / "page.html", "old");
    {
        folivant::ReplacingFile file(temp / "page.html");
        file.Write("half");
    }
    EXPECT_EQ(ReadFile(temp / "page.html"), "old");
    EXPECT_EQ(EntryNames(temp.path()), std::vector<std::string>{"page.html"});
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
    EXPECT_EQ(EntryNames(temp.path()), std::vector<std::string>{"page.html"});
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
