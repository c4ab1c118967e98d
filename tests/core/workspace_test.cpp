/*
 * Tests of the workspace helpers. MakeTempName derives a fresh name in the system's temporary
 * folder, CreateWorkFolder and IsPrivateFolder make and check a folder for its owner alone, and
 * DeleteFolder removes a folder tree. The fixture points the temporary folder at a test folder, so
 * the names land where the tests can inspect them. The tests plant files, links, read-only
 * folders, deep nesting and another user's folder, and check that only what lies below the named
 * folder is deleted while anything outside stays whole.
 */
#include "folivant/workspace.h"

#include <filesystem>
#include <regex>

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include "folivant/failure.h"

#include "test_files.h"

using namespace testing_files;

namespace {

// Points the system's temporary folder at a folder of the test's own.
class WorkspaceTest : public ::testing::Test {
protected:
    TempFolder temp_;
    TempFolder outside_;
    // Declared after temp_, so it is set up once that folder exists and undone before the folder
    // is removed.
    ScopedTmpdir tmpdir_{temp_.path()};
};

TEST_F(WorkspaceTest, TempNameIsAFreshNameDerivedFromAPlaceholder) {
    const std::string first = folivant::MakeTempName("temp");
    const std::string second = folivant::MakeTempName("temp");
    const std::string folder = temp_.path();
    EXPECT_NE(first, second);
    for (const std::string& name : {first, second}) {
        // Each name starts with the folder, followed by six letters or digits and the placeholder
        // text. Afterwards neither the name nor a file with .tmp in place of temp exists.
        ASSERT_EQ(name.rfind(folder, 0), 0u) << name;
        EXPECT_TRUE(std::regex_match(name.substr(folder.size()), std::regex("[A-Za-z0-9]{6}temp")))
            << name;
        EXPECT_FALSE(Exists(name));
        // No placeholder file stays behind for each name made.
        EXPECT_FALSE(Exists(name.substr(0, name.size() - 4) + ".tmp"));
    }
}

TEST_F(WorkspaceTest, WorkFolderIsMadeForItsOwnerAlone) {
    // The trailing separator marks a folder, so ModeOf is given the path without it.
    const std::string folder = folivant::MakeTempName("temp") + "/";
    ASSERT_TRUE(folivant::CreateWorkFolder(folder));
    EXPECT_EQ(ModeOf(folder.substr(0, folder.size() - 1)), 0700);
    EXPECT_TRUE(folivant::IsPrivateFolder(folder));
}

TEST_F(WorkspaceTest, AnEntryPlantedUnderTheNameIsNeverUsed) {
    const std::string file = temp_ / "plantedfile";
    const std::string folder = temp_ / "plantedfolder";
    const std::string link = temp_ / "plantedlink";
    WriteFile(file, "x");
    // mkdir's mode is cut by the umask, so the chmod below opens the folder to all, giving a
    // folder under the name that is not private.
    ASSERT_EQ(::mkdir(folder.c_str(), 0777), 0);
    ::chmod(folder.c_str(), 0777);
    ASSERT_EQ(::symlink(outside_.path().c_str(), link.c_str()), 0);
    for (const std::string& planted : {file, folder, link}) {
        // Each kind of entry already under the name is refused, both for creation and as a private
        // folder.
        EXPECT_FALSE(folivant::CreateWorkFolder(planted + "/")) << planted;
        EXPECT_FALSE(folivant::IsPrivateFolder(planted + "/")) << planted;
    }
}

TEST_F(WorkspaceTest, TempFolderFailuresNameTheFolderAndTheReason) {
    const std::string missing = temp_ / "missing";
    const std::string file = temp_ / "file";
    WriteFile(file, "");
    // A missing folder and a plain file as the temporary folder each make MakeTempName throw;
    // reaching ADD_FAILURE means it did not throw.
    for (const auto& [folder, reason] :
         {std::pair{missing, "No such file or directory"}, std::pair{file, "Not a directory"}}) {
        const ScopedTmpdir tmpdir(folder);
        try {
            folivant::MakeTempName("temp");
            ADD_FAILURE() << folder;
        } catch (const folivant::Failure& failure) {
            EXPECT_EQ(failure.what(),
                      "Cannot use the temporary folder \"" + folder + "\". " + reason);
        }
    }
}

TEST_F(WorkspaceTest, DeleteFolderRemovesNestedContentEvenReadOnly) {
    const std::string root = temp_ / "ws";
    const std::string keep = outside_ / "keep.txt";
    WriteFile(keep, "keep");
    std::filesystem::create_directories(root + "/Pictures/deep/er/closed");
    WriteFile(root + "/content.xml", "x");
    WriteFile(root + "/Pictures/deep/er/a.png", "x");
    ASSERT_EQ(::symlink(keep.c_str(), (root + "/Pictures/link").c_str()), 0);
    ::chmod((root + "/Pictures/deep/er/closed").c_str(), 0);
    ::chmod((root + "/Pictures/deep/er").c_str(), 0500);
    ::chmod((root + "/Pictures/deep").c_str(), 0500);
    // closed has no access at all and its parents are read and search only, so entries cannot be
    // removed from them as they stand. The link into outside must be removed, not followed.
    EXPECT_TRUE(folivant::DeleteFolder(root + "/"));
    EXPECT_FALSE(Exists(root));
    EXPECT_EQ(ReadFile(keep), "keep");
}

// Holds the open-files limit of the process at `limit` while it lives.
class ScopedFileLimit {
public:
    // Only the soft limit is lowered and the hard limit stays, so the destructor can raise the
    // soft limit back.
    explicit ScopedFileLimit(rlim_t limit) {
        ::getrlimit(RLIMIT_NOFILE, &old_);
        const rlimit lowered{limit, old_.rlim_max};
        ::setrlimit(RLIMIT_NOFILE, &lowered);
    }
    ~ScopedFileLimit() { ::setrlimit(RLIMIT_NOFILE, &old_); }

private:
    rlimit old_;
};

TEST_F(WorkspaceTest, DeleteFolderWorksAtAnyDepthUnderASmallOpenFilesLimit) {
    const std::string root = temp_ / "ws";
    ASSERT_EQ(::mkdir(root.c_str(), 0700), 0);
    WriteFile(outside_ / "keep.txt", "keep");
    int folder = ::open(root.c_str(), O_RDONLY | O_DIRECTORY);
    // Walks down with descriptors relative to the parent, holding at most two at a time, so the
    // 1500 levels never need a path that long.
    for (int level = 0; level < 1500; ++level) {
        ASSERT_EQ(::mkdirat(folder, "d", 0700), 0);
        // At levels 0, 100, ..., 1400 a link to outside and an empty file are added, 15 of each.
        if (level % 100 == 0) {
            ::symlinkat(outside_.path().c_str(), folder, "out");
            ::close(::openat(folder, "file", O_WRONLY | O_CREAT, 0600));
        }
        const int sub = ::openat(folder, "d", O_RDONLY | O_DIRECTORY);
        // A folder is made read-only only after its child is created and opened. Levels 0, 300,
        // 600, 900 and 1200, five in all, lose write access.
        if (level % 300 == 0) {
            ::fchmod(folder, 0500);
        }
        ::close(folder);
        folder = sub;
    }
    ::close(folder);
    {
        // 32 open files is far below the 1500 levels, so DeleteFolder cannot hold one descriptor
        // per level at once.
        const ScopedFileLimit limit(32);
        EXPECT_TRUE(folivant::DeleteFolder(root + "/"));
    }
    EXPECT_FALSE(Exists(root));
    EXPECT_EQ(ReadFile(outside_ / "keep.txt"), "keep");
}

// Another user's folder under the name is never emptied (as root only can the test make one).
TEST_F(WorkspaceTest, DeleteFolderLeavesAnotherUsersFolder) {
    if (::geteuid() != 0) {
        GTEST_SKIP() << "only root can give a folder away";
    }
    const std::string theirs = temp_ / "theirs";
    ASSERT_EQ(::mkdir(theirs.c_str(), 0700), 0);
    WriteFile(theirs + "/file", "x");
    ASSERT_EQ(::chown(theirs.c_str(), 65534, 65534), 0);
    // Refused both for deletion and as a work folder, and its file stays.
    EXPECT_FALSE(folivant::DeleteFolder(theirs + "/"));
    EXPECT_FALSE(folivant::CreateWorkFolder(theirs + "/"));
    EXPECT_TRUE(Exists(theirs + "/file"));
}

TEST_F(WorkspaceTest, DeleteFolderNeverDeletesThroughALink) {
    WriteFile(outside_ / "keep.txt", "keep");
    const std::string inner = temp_ / "ws";
    ASSERT_EQ(::mkdir(inner.c_str(), 0700), 0);
    ASSERT_EQ(::symlink(outside_.path().c_str(), (inner + "/out").c_str()), 0);
    const std::string linkedWorkspace = temp_ / "linkws";
    ASSERT_EQ(::symlink(outside_.path().c_str(), linkedWorkspace.c_str()), 0);

    // One folder holds a link out, and the other name is itself a link. Both calls succeed and
    // remove the link, never what it points to.
    EXPECT_TRUE(folivant::DeleteFolder(inner + "/"));
    EXPECT_TRUE(folivant::DeleteFolder(linkedWorkspace + "/"));
    EXPECT_FALSE(Exists(inner));
    EXPECT_FALSE(Exists(linkedWorkspace));
    EXPECT_EQ(ReadFile(outside_ / "keep.txt"), "keep");
}

TEST_F(WorkspaceTest, DeleteFolderOfNothingFails) {
    // A folder that does not exist is a failure, not an empty success.
    EXPECT_FALSE(folivant::DeleteFolder(temp_ / "missing/"));
}

}  // namespace
