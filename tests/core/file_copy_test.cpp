/*
 * Tests of folivant::CopyFiles, which copies the regular files below a source folder into a
 * destination, reports progress to a CopyObserver and returns a CopyOutcome with counts and the
 * first failure. Each test builds folders with the shared TempFolder and WriteFile helpers, runs
 * one copy, then reads the destination back. FilesBelow counts what landed, so a leftover
 * temporary file would show up. RecordingObserver keeps the last progress report and turns on
 * cancellation once a chosen number of files is reported.
 */
#include "folivant/file_copy.h"

#include <filesystem>
#include <optional>

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include "test_files.h"

using namespace testing_files;
namespace fs = std::filesystem;

namespace {

// Records the progress, and cancels the copy once `cancelAfter` files are done.
struct RecordingObserver : folivant::CopyObserver {
    // Keeps only the latest report, so after the copy lastTotal holds the total the copy announced
    // and calls says how many reports came.
    void Progress(std::size_t copied, std::size_t total) override {
        ++calls;
        lastCopied = copied;
        lastTotal = total;
    }
    // Stays false while cancelAfter is empty. With cancelAfter at 2 it turns true once a report
    // says 2 files are copied, and it stays true from then on.
    bool Cancelled() override { return cancelAfter && lastCopied >= *cancelAfter; }

    std::optional<std::size_t> cancelAfter;
    std::size_t calls = 0;
    std::size_t lastCopied = 0;
    std::size_t lastTotal = 0;
};

// A fresh observer that never cancels, for tests that look only at the outcome and the files.
folivant::CopyOutcome Copy(const TempFolder& source, const std::string& destination) {
    RecordingObserver observer;
    return folivant::CopyFiles(source.path(), destination, observer);
}

// Every file below `folder`, links not followed.
std::size_t FilesBelow(const std::string& folder) {
    std::size_t files = 0;
    // recursive_directory_iterator does not enter linked folders by default, and is_regular_file
    // follows a link, so the is_symlink check is what keeps links to files out of the count.
    for (const auto& entry : fs::recursive_directory_iterator(folder)) {
        files += entry.is_regular_file() && !entry.is_symlink() ? 1 : 0;
    }
    return files;
}

TEST(CopyFiles, CopiesSubfoldersAndOverwritesFilesOfTheSameName) {
    TempFolder source, target;
    fs::create_directories(source / "sub/deeper");
    WriteFile(source / "a.png", "new a");
    WriteFile(source / "sub/deeper/b.png", "b");
    WriteFile(target / "a.png", "old a");
    WriteFile(target / "untouched.png", "u");
    RecordingObserver observer;
    const folivant::CopyOutcome outcome =
        folivant::CopyFiles(source.path(), target.path(), observer);
    EXPECT_TRUE(outcome.Complete());
    // Two source files, a.png and sub/deeper/b.png; the destination's own untouched.png is not
    // counted.
    EXPECT_EQ(outcome.files, 2u);
    EXPECT_EQ(ReadFile(target / "a.png"), "new a");
    EXPECT_EQ(ReadFile(target / "sub/deeper/b.png"), "b");
    EXPECT_EQ(ReadFile(target / "untouched.png"), "u");
    EXPECT_EQ(observer.lastTotal, 2u);
    EXPECT_EQ(FilesBelow(target.path()), 3u);  // no temporary file left
}

// A private picture at the destination stays private; a new one has the source's mode.
TEST(CopyFiles, AReplacedFileKeepsItsModeAndANewOneTakesTheSources) {
    TempFolder source, target;
    WriteFile(source / "a.png", "new a");
    WriteFile(source / "b.png", "b");
    WriteFile(target / "a.png", "old a");
    ASSERT_EQ(::chmod((source / "a.png").c_str(), 0644), 0);
    ASSERT_EQ(::chmod((source / "b.png").c_str(), 0640), 0);
    ASSERT_EQ(::chmod((target / "a.png").c_str(), 0600), 0);
    // The source's a.png is 0644, yet the old a.png must stay 0600. A umask of 022 leaves 0640 as
    // it is, so b.png landing at 0640 shows the source's mode was used.
    const ScopedUmask umask(022);
    EXPECT_TRUE(Copy(source, target.path()).Complete());
    EXPECT_EQ(ReadFile(target / "a.png"), "new a");
    EXPECT_EQ(ModeOf(target / "a.png"), 0600);
    EXPECT_EQ(ModeOf(target / "b.png"), 0640);
}

TEST(CopyFiles, NeverFollowsNorCopiesLinks) {
    TempFolder source, target, outside;
    WriteFile(outside / "secret.txt", "secret");
    WriteFile(source / "a.png", "a");
    // A link back to the source itself, one to an outside file and one to an outside folder:
    // following any of them would loop or copy what lies outside the source.
    ASSERT_EQ(::symlink(source.path().c_str(), (source / "loop").c_str()), 0);
    ASSERT_EQ(::symlink((outside / "secret.txt").c_str(), (source / "secret.png").c_str()), 0);
    ASSERT_EQ(::symlink(outside.path().c_str(), (source / "outside").c_str()), 0);
    EXPECT_TRUE(Copy(source, target.path()).Complete());
    EXPECT_EQ(ReadFile(target / "a.png"), "a");
    EXPECT_FALSE(Exists(target / "loop"));
    EXPECT_FALSE(Exists(target / "secret.png"));
    EXPECT_FALSE(Exists(target / "outside"));
}

// A pipe, which even root cannot copy as a file, and a folder in the way of a file's name stop
// that file only: it is named at the destination, and the rest is copied.
TEST(CopyFiles, ReportsWhatCannotBeCopiedAndCopiesTheRest) {
    // Each case plants an odd.png that cannot be copied. a.png and z.png sort on either side of
    // it, so the checks show that files both before and after the failure are copied.
    struct Case {
        const char* name;
        const char* reason;
        void (*plant)(const TempFolder& source, const TempFolder& target);
    };
    const Case cases[] = {
        {"pipe", "Not a regular file",
         [](const TempFolder& source, const TempFolder&) {
             ASSERT_EQ(::mkfifo((source / "odd.png").c_str(), 0600), 0);
         }},
        {"folder in the way", "Is a directory",
         [](const TempFolder& source, const TempFolder& target) {
             WriteFile(source / "odd.png", "x");
             fs::create_directory(target / "odd.png");
         }},
    };
    for (const Case& odd : cases) {
        TempFolder source, target;
        odd.plant(source, target);
        for (const char* name : {"a.png", "z.png"}) {
            WriteFile(source / name, name);
        }
        const folivant::CopyOutcome outcome = Copy(source, target.path());
        // Three files are counted, odd.png among them, and only that one is left out; the failure
        // names its destination path, not the source.
        ASSERT_TRUE(outcome.firstFailure) << odd.name;
        EXPECT_EQ(outcome.firstFailure->path, target / "odd.png") << odd.name;
        EXPECT_EQ(outcome.firstFailure->reason, odd.reason) << odd.name;
        EXPECT_EQ(outcome.notCopied, 1u) << odd.name;
        EXPECT_EQ(outcome.files, 3u) << odd.name;
        EXPECT_EQ(ReadFile(target / "a.png"), "a.png") << odd.name;
        EXPECT_EQ(ReadFile(target / "z.png"), "z.png") << odd.name;
    }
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
    // a.png links to an existing outside file, b.png dangles into the outside folder, and sub
    // links to the outside folder itself.
    ASSERT_EQ(::symlink((outside / "victim").c_str(), (target / "a.png").c_str()), 0);
    ASSERT_EQ(::symlink((outside / "created").c_str(), (target / "b.png").c_str()), 0);
    ASSERT_EQ(::symlink(outside.path().c_str(), (target / "sub").c_str()), 0);
    const folivant::CopyOutcome outcome = Copy(source, target.path());
    ASSERT_TRUE(outcome.firstFailure);
    // Only sub/c.png is left out, and it is reported under the folder's name; the outside folder
    // gains neither c.png nor the dangling link's target.
    EXPECT_EQ(outcome.firstFailure->path, target / "sub");
    EXPECT_EQ(outcome.notCopied, 1u);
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
    // The destination folder itself is a link to another folder, so the whole copy is refused and
    // its one file counts as not copied.
    const std::string link = links / "Pictures";
    ASSERT_EQ(::symlink(outside.path().c_str(), link.c_str()), 0);
    const folivant::CopyOutcome outcome = Copy(source, link);
    ASSERT_TRUE(outcome.firstFailure);
    EXPECT_EQ(outcome.firstFailure->path, link);
    EXPECT_EQ(outcome.notCopied, 1u);
    EXPECT_FALSE(Exists(outside / "a.png"));
}

TEST(CopyFiles, ACancelledCopyKeepsWhatItCopiedWhole) {
    TempFolder source, target;
    // Each file is 1000 copies of its own first letter, so any file in the destination can be
    // checked for being whole from its name alone.
    for (const char* name : {"a.png", "b.png", "c.png", "d.png"}) {
        WriteFile(source / name, std::string(1000, name[0]));
    }
    RecordingObserver observer;
    // Cancel once two files are reported: two of the four land, and the other two count as not
    // copied, with no failure recorded.
    observer.cancelAfter = 2;
    const folivant::CopyOutcome outcome =
        folivant::CopyFiles(source.path(), target.path(), observer);
    EXPECT_TRUE(outcome.cancelled);
    EXPECT_FALSE(outcome.firstFailure);
    EXPECT_EQ(outcome.notCopied, 2u);
    EXPECT_EQ(FilesBelow(target.path()), 2u);
    for (const auto& entry : fs::directory_iterator(target.path())) {
        const std::string name = entry.path().filename();
        EXPECT_EQ(ReadFile(entry.path()), std::string(1000, name[0])) << name;
    }
}

// No room at the destination (a small file system for root; for others a folder without write
// access, which fails every file alike): the copy stops at the first failure, leaves no cut file,
// and an old file of the same name keeps its bytes.
TEST(CopyFiles, AFailureThatWouldRepeatStopsTheCopyAtOnce) {
    TempFolder source;
    for (const char* name : {"a.png", "b.png", "c.png"}) {
        // Each file is 500 << 10 = 512000 bytes, while the small file system holds 400 << 10 =
        // 409600, so the first file already cannot fit.
        WriteFile(source / name, std::string(500 << 10, name[0]));
    }
    std::optional<SmallFilesystem> small;
    TempFolder unwritable;
    std::string target = unwritable.path();
    if (SmallFilesystem::Available()) {
        small.emplace(400 << 10);
        target = small->path();
    }
    // The concatenation relies on the folder path ending in a separator. This old c.png must
    // survive the failed copy unchanged.
    WriteFile(target + "c.png", "old c");
    if (!small) {
        // Read and search only, so creating any file in the folder fails.
        ASSERT_EQ(::chmod(target.c_str(), 0500), 0);
    }
    RecordingObserver observer;
    const folivant::CopyOutcome outcome = folivant::CopyFiles(source.path(), target, observer);
    ::chmod(target.c_str(), 0700);
    // Write access is given back just above, before any ASSERT can return early, so the folder can
    // still be removed.
    ASSERT_TRUE(outcome.firstFailure);
    EXPECT_EQ(outcome.firstFailure->reason,
              small ? "No space left on device" : "Permission denied");
    EXPECT_EQ(observer.calls, 1u);  // no second file was tried
    // files counts what the copy set out to copy, and notCopied counts the three that did not
    // land.
    EXPECT_EQ(outcome.notCopied, 3u);
    EXPECT_EQ(outcome.files, 3u);
    EXPECT_EQ(ReadFile(target + "c.png"), "old c");
    EXPECT_EQ(FilesBelow(target), 1u);
}

}  // namespace
