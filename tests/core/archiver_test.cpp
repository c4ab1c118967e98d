/*
 * Tests the archiver wrapper: byte probes on a file's second kilobyte, the check that the bundled
 * program and its library are the installed pair, and RunArchiver, which unpacks a package into a
 * private work folder and returns an ExtractionResult. Each RunArchiverTest gets fresh temporary
 * folders, creates its work folder through CreateWorkFolder and runs the program from the test
 * binary folder. Packages built by the test_files helpers are damaged, hostile, encrypted, slow or
 * oversized, and each case checks both the result and what is left on disk. The bomb cases are one
 * parameterized suite run against small limits.
 */
#include "folivant/archiver.h"

#include <chrono>
#include <filesystem>

#include <gtest/gtest.h>
#include <sys/stat.h>

#include "folivant/workspace.h"
#include "test_files.h"

using namespace testing_files;
namespace fs = std::filesystem;

namespace {

// Ends in "/" so that file names can be appended directly, as in kProgramFolder + "7z".
const std::string kProgramFolder = std::string(FOLIVANT_TEST_BIN_DIR) + "/";

// Copies the archiver into a folder of the test's own, where it can be damaged.
class ArchiverCopy {
public:
    // Copies both files because ArchiverIntact judges the program and its library together. A
    // failed fs::copy_file throws, so a missing build file fails the test in the constructor.
    ArchiverCopy() {
        fs::copy_file(kProgramFolder + "7z", folder_ / "7z");
        fs::copy_file(kProgramFolder + "7z.so", folder_ / "7z.so");
    }
    std::string folder() const { return folder_.path(); }
    std::string program() const { return folder_ / "7z"; }

private:
    TempFolder folder_;
};

// Probe offsets count from byte 1024, so {10, 'a'} checks byte 1034 and {1023, 'z'} checks byte
// 2047. The {0, 0} and {500, 0} pairs expect bytes the test leaves as zero.
TEST(CheckFileBytes, ComparesFourBytesOfTheSecondKilobyte) {
    TempFolder temp;
    std::string block(2048, '\0');
    block[1024 + 10] = 'a';
    block[1024 + 1023] = 'z';
    WriteFile(temp / "good", block);
    // Drops index 2047, the byte the probe expects to be 'z', so the check must fail instead of
    // reading past the end.
    WriteFile(temp / "short", block.substr(0, 2047));
    const folivant::ArchiverProbe probe = {{{10, 'a'}, {1023, 'z'}, {0, 0}, {500, 0}}};
    EXPECT_TRUE(folivant::CheckFileBytes(temp / "good", probe));
    EXPECT_FALSE(folivant::CheckFileBytes(temp / "short", probe));
    EXPECT_FALSE(folivant::CheckFileBytes(temp / "missing", probe));
    // The path exists but is a folder, and it counts as not matching.
    EXPECT_FALSE(folivant::CheckFileBytes(temp.path(), probe));  // a folder
    // A change to one probed byte is enough to fail the check.
    block[1024 + 10] = 'b';
    WriteFile(temp / "altered", block);
    EXPECT_FALSE(folivant::CheckFileBytes(temp / "altered", probe));
}

// Each block makes its own copy, so damage from one case never reaches the next. The TempFolder
// removes the copy when the block ends.
TEST(ArchiverIntact, AcceptsOnlyTheInstalledPair) {
    {
        ArchiverCopy copy;
        EXPECT_TRUE(folivant::ArchiverIntact(copy.folder()));
    }
    {
        ArchiverCopy copy;
        fs::remove(copy.folder() + "7z.so");
        EXPECT_FALSE(folivant::ArchiverIntact(copy.folder()));
    }
    {
        ArchiverCopy copy;
        fs::remove(copy.program());
        EXPECT_FALSE(folivant::ArchiverIntact(copy.folder()));
    }
    {
        ArchiverCopy copy;  // truncated
        // 1500 bytes keeps the first kilobyte but cuts through the second one, where the probe
        // reads.
        fs::resize_file(copy.program(), 1500);
        EXPECT_FALSE(folivant::ArchiverIntact(copy.folder()));
    }
    {
        ArchiverCopy copy;  // replaced by another program of the same kind
        // A working archiver whose probed bytes differ from the bundled one must still be refused.
        fs::copy_file("/usr/lib/p7zip/7za", copy.program(), fs::copy_options::overwrite_existing);
        EXPECT_FALSE(folivant::ArchiverIntact(copy.folder()));
    }
}

// Builds count empty entries named Pictures/0, Pictures/1, and so on. They serve as padding before
// an encrypted entry and as the many-entries bomb.
std::vector<ZipEntry> EmptyEntries(std::size_t count) {
    std::vector<ZipEntry> entries;
    for (std::size_t i = 0; i < count; ++i) {
        entries.emplace_back("Pictures/" + std::to_string(i), "");
    }
    return entries;
}

class RunArchiverTest : public ::testing::Test {
protected:
    // The trailing slash lets the tests append entry names directly, as in workFolder_ +
    // "content.xml".
    RunArchiverTest() {
        workFolder_ = temp_ / "ws/";
        folivant::CreateWorkFolder(workFolder_);
    }
    folivant::ExtractionResult Extract(const std::string& document) {
        return folivant::RunArchiver(kProgramFolder, workFolder_, document);
    }

    TempFolder temp_;
    TempFolder documents_;
    std::string workFolder_;
};

TEST_F(RunArchiverTest, UnpacksEveryEntryOfADocument) {
    const std::string document = documents_ / "sample.odt";
    WriteFile(document, MakeSampleOdt());
    ASSERT_EQ(Extract(document), folivant::ExtractionResult::Extracted);
    for (const char* entry :
         {"mimetype", "content.xml", "styles.xml", "meta.xml", "META-INF/manifest.xml"}) {
        EXPECT_TRUE(fs::is_regular_file(workFolder_ + entry)) << entry;
    }
    // Compares the picture's bytes, so an entry that is unpacked but altered fails.
    EXPECT_EQ(ReadFile(workFolder_ + kSamplePicture), MakePng(kSamplePictureWidth, 30));
}

TEST_F(RunArchiverTest, CorpusDocumentUnpacksWithItsPictures) {
    // An empty build-time value means there is no corpus, and the test is skipped instead of
    // failing.
    if (std::string(FOLIVANT_CORPUS_DIR).empty()) {
        GTEST_SKIP() << "no corpus folder (FOLIVANT_CORPUS_DIR)";
    }
    ASSERT_EQ(Extract(std::string(FOLIVANT_CORPUS_DIR) + "/odfdo/chair.odt"),
              folivant::ExtractionResult::Extracted);
    EXPECT_TRUE(fs::is_regular_file(workFolder_ + "content.xml"));
    EXPECT_TRUE(fs::is_directory(workFolder_ + "Pictures"));
}

TEST_F(RunArchiverTest, FailsOnWhatIsNotAZipPackage) {
    const std::string text = documents_ / "text.odt";
    WriteFile(text, "just some text, not an archive");
    const std::string empty = documents_ / "empty.odt";
    WriteFile(empty, "");
    const std::string folder = documents_ / "folder.odt";
    fs::create_directory(folder);
    // A FIFO with no writer. A reader that opened it would wait forever, so getting Failed here
    // also shows that the run ends.
    const std::string pipe = documents_ / "pipe.odt";  // never written into
    ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
    // A tar or gzip under the .odt name would otherwise unpack without complaint.
    const std::string content = ContentXml("<text:p>x</text:p>");
    const std::string tar = documents_ / "tar.odt";
    const std::string gzip = documents_ / "gzip.odt";
    WriteFile(tar, MakeTar("content.xml", content));
    WriteFile(gzip, MakeGzip(content));
    for (const std::string& document :
         {text, empty, folder, pipe, tar, gzip, documents_ / "missing.odt"}) {
        EXPECT_EQ(Extract(document), folivant::ExtractionResult::Failed) << document;
    }
}

// Each name holds a wildcard, a leading switch sign, a list-file sign, quotes, spaces or non-ASCII
// letters. The decoys aXb.odt and a.odt are the only packages holding other.txt, so finding
// other.txt means the name was read as a pattern.
TEST_F(RunArchiverTest, DocumentPathIsNeitherAPatternNorASwitch) {
    const std::string package = MakeOdt(ContentXml("<text:p>chosen</text:p>"));
    const std::string other = MakeOdt(ContentXml("<text:p>other</text:p>"), {{"other.txt", "x"}});
    for (const std::string name : {"a*b.odt", "a?b.odt", "[ab].odt", "-y.odt", "@list.odt",
                                   "sp ace \"quoted\" 'single'.odt", "ünï中文.odt"}) {
        TempFolder folder;
        WriteFile(folder / name, package);
        WriteFile(folder / "aXb.odt", other);  // what the patterns above would match
        WriteFile(folder / "a.odt", other);
        TempFolder work;
        ASSERT_EQ(folivant::RunArchiver(kProgramFolder, work.path(), folder / name),
                  folivant::ExtractionResult::Extracted)
            << name;
        EXPECT_TRUE(Exists(work / "content.xml")) << name;
        EXPECT_FALSE(Exists(work / "other.txt")) << name;
    }
}

// Refused before anything is unpacked, whatever the encryption and wherever the entry stands.
TEST_F(RunArchiverTest, EncryptedPackageFailsAtOnce) {
    ZipEntry secret{"content.xml", std::string(64, 'x')};
    secret.encrypted = true;
    // The AES entry follows 1000 empty ones, so the refusal must come from inspecting every entry
    // before any is written. It must also arrive within 10 seconds.
    std::vector<ZipEntry> lastOfMany = EmptyEntries(1000);
    lastOfMany.push_back(AesEncrypted("Pictures/last"));
    for (const auto& [name, package] :
         {std::pair<std::string, std::string>{"traditional", MakeZip({secret})},
          {"AES", MakeOdt(ContentXml("<text:p>x</text:p>"), lastOfMany)}}) {
        const std::string document = documents_ / (name + ".odt");
        WriteFile(document, package);
        const auto start = std::chrono::steady_clock::now();
        EXPECT_EQ(Extract(document), folivant::ExtractionResult::Encrypted) << name;
        EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(10)) << name;
        // An empty work folder shows that nothing was unpacked before the refusal.
        EXPECT_TRUE(fs::is_empty(workFolder_)) << name;
    }
}

// The entries try to escape with "..", with an absolute name, and by writing through symlink
// entries that point outside. The result of Extract is ignored because only where the files land
// is checked.
TEST_F(RunArchiverTest, HostileEntriesStayInsideTheWorkFolder) {
    const std::string document = documents_ / "hostile.odt";
    const std::string escape = temp_.path() + "escaped.txt";
    WriteFile(document, MakeOdt(ContentXml("<text:p>x</text:p>"),
                                {{"../escaped.txt", "x"},
                                 {escape, "x"},
                                 {"Pictures/out", temp_.path(), ZipEntry::Kind::Symlink},
                                 {"Pictures/out/escaped.txt", "x"},
                                 {"up", "../../..", ZipEntry::Kind::Symlink},
                                 {"up/escaped.txt", "x"}}));
    Extract(document);
    EXPECT_FALSE(Exists(escape));
    for (auto walk = fs::recursive_directory_iterator(workFolder_);
         walk != fs::recursive_directory_iterator(); ++walk) {
        if (walk->is_symlink()) {
            const fs::path target = fs::read_symlink(walk->path());
            // Resolves the link against its own folder lexically, without following it. The result
            // must begin with the work folder path, and rfind(prefix, 0) returns 0 only for such a
            // prefix.
            const fs::path resolved = (walk->path().parent_path() / target).lexically_normal();
            EXPECT_EQ(resolved.string().rfind(workFolder_, 0), 0u)
                << walk->path() << " -> " << target;
        }
    }
}

TEST_F(RunArchiverTest, RefusesAFolderThatIsNotPrivate) {
    const std::string shared = temp_ / "shared/";
    fs::create_directory(shared);
    ::chmod(shared.c_str(), 0777);
    const std::string document = documents_ / "doc.odt";
    WriteFile(document, MakeOdt(ContentXml("<text:p>x</text:p>")));
    // With mode 0777 the folder is writable by others, so RunArchiver must refuse it and write
    // nothing into it.
    EXPECT_EQ(folivant::RunArchiver(kProgramFolder, shared, document),
              folivant::ExtractionResult::Failed);
    EXPECT_FALSE(Exists(shared + "content.xml"));
}

// The archiver never sees the work folder's path: "*" in it would name another folder.
TEST_F(RunArchiverTest, UnpacksIntoTheWorkFolderWhateverItsPathHolds) {
    const std::string document = documents_ / "doc.odt";
    WriteFile(document, MakeOdt(ContentXml("<text:p>x</text:p>")));
    // After each run the parent must hold exactly one entry, the work folder, so nothing was
    // unpacked into a folder that a pattern or switch in the name would select.
    for (const std::string name : {"a*b", "*", "a?b", "-y", "sp ace"}) {
        TempFolder parent;
        const std::string work = parent / name + "/";
        ASSERT_TRUE(folivant::CreateWorkFolder(work));
        ASSERT_EQ(folivant::RunArchiver(kProgramFolder, work, document),
                  folivant::ExtractionResult::Extracted)
            << name;
        EXPECT_TRUE(Exists(work + "content.xml")) << name;
        EXPECT_EQ(std::distance(fs::directory_iterator(parent.path()), fs::directory_iterator()), 1)
            << name;
    }
}

struct BombCase {
    const char* name;
    std::vector<ZipEntry> entries;
};

// Lets gtest print a case by its name instead of dumping its entries.
void PrintTo(const BombCase& bomb, std::ostream* out) {
    *out << bomb.name;
}

// Small limits stand for the real ones, which the hostile suite meets with full-size bombs.
const folivant::FolderUsage kSmallLimit{1000, std::uint64_t{8} << 20, 8};

// Makes copies entries that all reuse one deflated entry's data, starting at kFirstExtraEntry. The
// package stays small while every copy unpacks in full. Under kSmallLimit, 7 copies unpack and 16
// are TooLarge.
std::vector<ZipEntry> SharingOneEntry(std::size_t copies) {
    return SharingData(Zeros("Pictures/b.bin", 1, Compression::Deflate), copies, kFirstExtraEntry);
}

// Builds depth levels of "d/" followed by "file", so Nested(2) is "d/d/file". Under kSmallLimit,
// Nested(7) unpacks and Nested(12) does not.
ZipEntry Nested(int depth) {
    std::string name;
    for (int level = 0; level < depth; ++level) {
        name += "d/";
    }
    return {name + "file", "x"};
}

class PackageLimit : public ::testing::TestWithParam<BombCase> {};

// Every bomb must end with TooLarge and an empty work folder, so partial output is removed.
TEST_P(PackageLimit, StopsTheArchiverAndEmptiesTheFolder) {
    TempFolder temp, documents;
    const std::string work = temp / "ws/";
    ASSERT_TRUE(folivant::CreateWorkFolder(work));
    const std::string document = documents / "bomb.odt";
    WriteFile(document, MakeOdt(ContentXml("<text:p>x</text:p>"), GetParam().entries));
    EXPECT_EQ(folivant::RunArchiver(kProgramFolder, work, document, {kSmallLimit}),
              folivant::ExtractionResult::TooLarge);
    EXPECT_TRUE(fs::is_empty(work));
}

// The last argument names each instance after its case, so a failure names the bomb.
INSTANTIATE_TEST_SUITE_P(
    Bombs, PackageLimit,
    ::testing::Values(BombCase{"BZip2", {Zeros("Pictures/b.bin", 64, Compression::BZip2)}},
                      BombCase{"Deflate", {Zeros("Pictures/b.bin", 64, Compression::Deflate)}},
                      BombCase{"SharedData", SharingOneEntry(16)},
                      BombCase{"ManyEntries", EmptyEntries(2000)},
                      // Unpacked, they would make one file: the listing refuses them.
                      BombCase{"ManyEntriesOfOneName",
                               std::vector<ZipEntry>(2000, ZipEntry{"Pictures/one.bin", "x"})},
                      BombCase{"Deep", {Nested(12)}}),
    [](const auto& info) { return info.param.name; });

// Seven shared copies plus seven nested levels stay just inside the limits that the bombs above
// exceed.
TEST_F(RunArchiverTest, APackageJustWithinTheLimitUnpacks) {
    const std::string document = documents_ / "doc.odt";
    std::vector<ZipEntry> entries = SharingOneEntry(7);
    entries.push_back(Nested(7));
    WriteFile(document, MakeOdt(ContentXml("<text:p>x</text:p>"), entries));
    EXPECT_EQ(folivant::RunArchiver(kProgramFolder, workFolder_, document, {kSmallLimit}),
              folivant::ExtractionResult::Extracted);
    EXPECT_TRUE(Exists(workFolder_ + "Pictures/b.bin.6"));
}

// Each entry costs the archiver a walk down its 30 folders, and they all share one byte: the
// archiver works for seconds on a small package that stays within the other limits.
TEST_F(RunArchiverTest, ARunPastItsProcessorTimeIsEnded) {
    const std::string document = documents_ / "slow.odt";
    // 30000 entries share the data of one 30-level entry. With the default package limit but only
    // one second of processor time, the run must end with TimeLimit and leave the folder empty.
    WriteFile(document, MakeOdt(ContentXml("<text:p>x</text:p>"),
                                SharingData(Nested(30), 30000, kFirstExtraEntry)));
    EXPECT_EQ(folivant::RunArchiver(kProgramFolder, workFolder_, document,
                                    {folivant::kPackageLimit, std::chrono::seconds(1)}),
              folivant::ExtractionResult::TimeLimit);
    EXPECT_TRUE(fs::is_empty(workFolder_));
}

TEST_F(RunArchiverTest, MissingProgramCannotBeStarted) {
    TempFolder empty;
    const std::string document = documents_ / "doc.odt";
    WriteFile(document, MakeOdt(ContentXml("<text:p>x</text:p>")));
    // The folder holds no program, which must be reported as NotStarted rather than Failed.
    EXPECT_EQ(folivant::RunArchiver(empty.path(), workFolder_, document),
              folivant::ExtractionResult::NotStarted);
}

}  // namespace
