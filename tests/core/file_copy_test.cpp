#include "folivant/file_copy.h"

#include <filesystem>

#include <gtest/gtest.h>
#include <sys/stat.h>

#include "test_files.h"

using namespace testing_files;
namespace fs = std::filesystem;

namespace {

struct RecordingObserver : folivant::CopyObserver {
    void Progress(std::size_t copied, std::size_t total) override {
        lastCopied = copied;
        lastTotal = total;
    }
    void CopyFailed(const std::string& path, const std::string&) override {
        failed.push_back(path);
    }
    std::size_t lastCopied = 0;
    std::size_t lastTotal = 0;
    std::vector<std::string> failed;
};

TEST(CopyFiles, CopiesSubfoldersAndOverwritesFilesOfTheSameName) {
    TempFolder source, target;
    fs::create_directories(source / "sub/deeper");
    WriteFile(source / "a.png", "new a");
    WriteFile(source / "sub/deeper/b.png", "b");
    WriteFile(target / "a.png", "old a");
    WriteFile(target / "untouched.png", "u");
    RecordingObserver observer;
    EXPECT_TRUE(folivant::CopyFiles(source.path(), target.path(), observer));
    EXPECT_EQ(ReadFile(target / "a.png"), "new a");
    EXPECT_EQ(ReadFile(target / "sub/deeper/b.png"), "b");
    EXPECT_EQ(ReadFile(target / "untouched.png"), "u");
    EXPECT_EQ(observer.lastCopied, observer.lastTotal);
    EXPECT_EQ(observer.lastTotal, 4u);
    EXPECT_TRUE(observer.failed.empty());
}

TEST(CopyFiles, NeverFollowsNorCopiesLinks) {
    TempFolder source, target, outside;
    WriteFile(outside / "secret.txt", "secret");
    WriteFile(source / "a.png", "a");
    ASSERT_EQ(::symlink(source.path().c_str(), (source / "loop").c_str()), 0);
    ASSERT_EQ(::symlink((outside / "secret.txt").c_str(), (source / "secret.png").c_str()), 0);
    ASSERT_EQ(::symlink(outside.path().c_str(), (source / "outside").c_str()), 0);
    RecordingObserver observer;
    EXPECT_TRUE(folivant::CopyFiles(source.path(), target.path(), observer));
    EXPECT_EQ(ReadFile(target / "a.png"), "a");
    EXPECT_FALSE(Exists(target / "loop"));
    EXPECT_FALSE(Exists(target / "secret.png"));
    EXPECT_FALSE(Exists(target / "outside"));
}

TEST(CopyFiles, ReportsWhatCannotBeCopiedAndCopiesTheRest) {
    if (::geteuid() == 0) {
        GTEST_SKIP() << "root reads unreadable files";
    }
    TempFolder source, target;
    WriteFile(source / "locked.png", "x");
    WriteFile(source / "open.png", "y");
    ::chmod((source / "locked.png").c_str(), 0);
    RecordingObserver observer;
    EXPECT_FALSE(folivant::CopyFiles(source.path(), target.path(), observer));
    EXPECT_EQ(observer.failed, std::vector<std::string>{source / "locked.png"});
    EXPECT_EQ(ReadFile(target / "open.png"), "y");
}

TEST(CopyFiles, AFolderInTheWayOfAFileIsReported) {
    TempFolder source, target;
    WriteFile(source / "a.png", "a");
    fs::create_directory(target / "a.png");
    RecordingObserver observer;
    EXPECT_FALSE(folivant::CopyFiles(source.path(), target.path(), observer));
    EXPECT_EQ(observer.failed.size(), 1u);
}

}  // namespace
