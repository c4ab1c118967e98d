#include "folivant/replacing_file.h"

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include <fcntl.h>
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

struct PermissionCase {
    const char* name;
    std::optional<int> old;  // the mode of the old file; none when there is no old file
    int expected;
};

void PrintTo(const PermissionCase& permissions, std::ostream* out) {
    *out << permissions.name;
}

class ReplacingFilePermissions : public ::testing::TestWithParam<PermissionCase> {};

// Under a umask of 027: a replaced file keeps the old one's bits whatever the umask says, and a
// new one, or one under the name of a link, gets those the umask leaves.
TEST_P(ReplacingFilePermissions, KeepsTheOldFilesModeAndGivesANewOneTheUmasks) {
    TempFolder temp;
    const std::string page = temp / "page.html";
    if (GetParam().old) {
        WriteFile(page, "old");
        ASSERT_EQ(::chmod(page.c_str(), static_cast<mode_t>(*GetParam().old)), 0);
    }
    const ScopedUmask umask(027);
    EXPECT_FALSE(Replace(temp.path(), "page.html", "new"));
    EXPECT_EQ(ReadFile(page), "new");
    EXPECT_EQ(ModeOf(page), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(Cases, ReplacingFilePermissions,
                         ::testing::Values(PermissionCase{"NewFile", std::nullopt, 0640},
                                           PermissionCase{"Private", 0600, 0600},
                                           PermissionCase{"OpenToAll", 0666, 0666},
                                           PermissionCase{"ReadOnly", 0444, 0444},
                                           PermissionCase{"Executable", 0750, 0750}),
                         [](const auto& info) { return info.param.name; });

TEST(ReplacingFile, ALinkUnderTheNameLendsItNoMode) {
    TempFolder temp;
    WriteFile(temp / "victim", "victim");
    ASSERT_EQ(::chmod((temp / "victim").c_str(), 0600), 0);
    ASSERT_EQ(::symlink((temp / "victim").c_str(), (temp / "link.html").c_str()), 0);
    const ScopedUmask umask(022);
    EXPECT_FALSE(Replace(temp.path(), "link.html", "new"));
    EXPECT_EQ(ModeOf(temp / "link.html"), 0644);
}

// A group of the user's other than their own, or for root any group: the replacing file takes
// it. Only a group the user may give: one they are not in is left as the new file's own.
std::optional<gid_t> AnotherGroup() {
    if (::geteuid() == 0) {
        return ::getegid() + 1;
    }
    std::vector<gid_t> groups(static_cast<std::size_t>(std::max(::getgroups(0, nullptr), 0)));
    ::getgroups(static_cast<int>(groups.size()), groups.data());
    for (const gid_t group : groups) {
        if (group != ::getegid()) {
            return group;
        }
    }
    return std::nullopt;
}

TEST(ReplacingFile, KeepsTheOldFilesGroup) {
    const std::optional<gid_t> group = AnotherGroup();
    if (!group) {
        GTEST_SKIP() << "this user is in no group besides their own";
    }
    TempFolder temp;
    const std::string page = temp / "page.html";
    WriteFile(page, "old");
    ASSERT_EQ(::chown(page.c_str(), static_cast<uid_t>(-1), *group), 0);
    ASSERT_EQ(::chmod(page.c_str(), 0640), 0);
    EXPECT_FALSE(Replace(temp.path(), "page.html", "new"));
    EXPECT_EQ(GroupOf(page), *group);
    EXPECT_EQ(ModeOf(page), 0640);
}

// Acting as another user while it lives (root only): the effective group, then the user.
class ScopedIdentity {
public:
    ScopedIdentity(uid_t user, gid_t group) : user_(::geteuid()), group_(::getegid()) {
        active_ = ::setegid(group) == 0 && ::seteuid(user) == 0;
    }
    ~ScopedIdentity() {
        [[maybe_unused]] const int user = ::seteuid(user_);
        [[maybe_unused]] const int group = ::setegid(group_);
    }
    ScopedIdentity(const ScopedIdentity&) = delete;
    ScopedIdentity& operator=(const ScopedIdentity&) = delete;
    bool active() const { return active_; }

private:
    uid_t user_;
    gid_t group_;
    bool active_;
};

// A user who may write the folder replaces another's file of a group they are not in: the save
// goes on, the file gets the old one's mode and that user's own group.
TEST(ReplacingFile, AGroupTheUserMayNotGiveIsLeftOut) {
    if (::geteuid() != 0) {
        GTEST_SKIP() << "only root can act as another user";
    }
    constexpr uid_t kOther = 65534;
    constexpr gid_t kOthersGroup = 65534;
    constexpr gid_t kForeignGroup = 54321;  // neither theirs nor among root's groups
    TempFolder temp;
    ASSERT_EQ(::chmod(temp.path().c_str(), 0777), 0);
    const std::string page = temp / "page.html";
    WriteFile(page, "old");
    ASSERT_EQ(::chown(page.c_str(), 0, kForeignGroup), 0);
    ASSERT_EQ(::chmod(page.c_str(), 0664), 0);
    std::optional<Failed> failed;
    {
        const ScopedIdentity other(kOther, kOthersGroup);
        ASSERT_TRUE(other.active());
        if (::faccessat(AT_FDCWD, temp.path().c_str(), W_OK | X_OK, AT_EACCESS) != 0) {
            GTEST_SKIP() << "the other user cannot reach the temporary folder";
        }
        failed = Replace(temp.path(), "page.html", "new");
    }
    EXPECT_FALSE(failed) << failed->text;
    EXPECT_EQ(ReadFile(page), "new");
    EXPECT_EQ(GroupOf(page), kOthersGroup);
    EXPECT_EQ(ModeOf(page), 0664);
}

}  // namespace
