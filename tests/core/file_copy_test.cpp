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

// A pipe is what even root cannot copy as a file.
TEST(CopyFiles, ReportsWhatCannotBeCopiedAndCopiesTheRest) {
    TempFolder source, target;
    ASSERT_EQ(::mkfifo((source / "pipe.png").c_str(), 0600), 0);
    WriteFile(source / "open.png", "y");
    RecordingObserver observer;
    EXPECT_FALSE(folivant::CopyFiles(source.path(), target.path(), observer));
    EXPECT_EQ(observer.failed, std::vector<std::string>{source / "pipe.png"});
    EXPECT_EQ(ReadFile(target / "open.png"), "y");
    EXPECT_FALSE(Exists(target / "pipe.png"));
}

// Links planted at the destination: under a file's name the copy replaces them, under a folder's
// name they are reported with what was to go in that folder left out.
TEST(CopyFiles, NeverWritesThroughALinkAtTheDestination) {
    TempFolder source, target, outside;
    WriteFile(outside / "victim", "victim");
    fs::create_directories(source / "sub");
    WriteFile(source / "a.png", "a");
    WriteFile(source / "b.png", "b");
    WriteFile(source / "sub/c.png", "c");
    ASSERT_EQ(::symlink((outside / "victim").c_str(), (target / "a.png").c_str()), 0);
    ASSERT_EQ(::symlink((outside / "created").c_str(), (target / "b.png").c_str()), 0);
    ASSERT_EQ(::symlink(outside.path().c_str(), (target / "sub").c_str()), 0);
    RecordingObserver observer;
    EXPECT_FALSE(folivant::CopyFiles(source.path(), target.path(), observer));
    EXPECT_EQ(observer.failed, std::vector<std::string>{source / "sub"});
    EXPECT_EQ(ReadFile(target / "a.png"), "a");
    EXPECT_EQ(ReadFile(target / "b.png"), "b");
    EXPECT_FALSE(fs::is_symlink(target / "a.png"));
    EXPECT_EQ(ReadFile(outside / "victim"), "victim");
    EXPECT_FALSE(Exists(outside / "created"));
    EXPECT_FALSE(Exists(outside / "c.png"));
}

TEST(CopyFiles, ADestinationThatIsALinkIsRefused) {
    TempFolder source, outside, links;
    WriteFile(source / "a.png", "a");
    const std::string link = links / "Pictures";
    ASSERT_EQ(::symlink(outside.path().c_str(), link.c_str()), 0);
    RecordingObserver observer;
    EXPECT_FALSE(folivant::CopyFiles(source.path(), link, observer));
    EXPECT_EQ(observer.failed, std::vector<std::string>{link});
    EXPECT_FALSE(Exists(outside / "a.png"));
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
