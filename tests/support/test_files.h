#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace testing_files {

// A private temporary folder, removed with everything in it when the object goes.
class TempFolder {
public:
    TempFolder();
    ~TempFolder();
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;

    // The folder with a trailing "/".
    const std::string& path() const { return path_; }
    std::string operator/(const std::string& name) const { return path_ + name; }

private:
    std::string path_;
};

// Points the system's temporary folder (TMPDIR) at `folder` while it lives, then restores it.
class ScopedTmpdir {
public:
    explicit ScopedTmpdir(const std::string& folder);
    ~ScopedTmpdir();
    ScopedTmpdir(const ScopedTmpdir&) = delete;
    ScopedTmpdir& operator=(const ScopedTmpdir&) = delete;

private:
    std::optional<std::string> old_;
};

// Makes the files this process writes fail with EFBIG ("File too large") past `bytes` while it
// lives, as a full disk would fail them, instead of ending the process with SIGXFSZ.
class ScopedFileSizeLimit {
public:
    explicit ScopedFileSizeLimit(std::uint64_t bytes);
    ~ScopedFileSizeLimit();
    ScopedFileSizeLimit(const ScopedFileSizeLimit&) = delete;
    ScopedFileSizeLimit& operator=(const ScopedFileSizeLimit&) = delete;

private:
    std::uint64_t old_;
    void (*oldHandler_)(int);
};

// Sets the process's umask while it lives, then restores it.
class ScopedUmask {
public:
    explicit ScopedUmask(unsigned mask);
    ~ScopedUmask();
    ScopedUmask(const ScopedUmask&) = delete;
    ScopedUmask& operator=(const ScopedUmask&) = delete;

private:
    unsigned old_;
};

// A folder on a file system of its own with room for `bytes` bytes (a tmpfs), gone with the
// object. Only root can mount one: Available() says whether this process can.
class SmallFilesystem {
public:
    explicit SmallFilesystem(std::uint64_t bytes);
    ~SmallFilesystem();
    SmallFilesystem(const SmallFilesystem&) = delete;
    SmallFilesystem& operator=(const SmallFilesystem&) = delete;

    static bool Available();
    // With a trailing "/".
    const std::string& path() const { return folder_.path(); }
    std::string operator/(const std::string& name) const { return folder_ / name; }

private:
    TempFolder folder_;
};

void WriteFile(const std::string& path, const std::string& bytes);
std::string ReadFile(const std::string& path);
bool Exists(const std::string& path);  // any entry, links not followed
// The names of the entries of `folder`, hidden ones too, sorted.
std::vector<std::string> EntryNames(const std::string& folder);
// The permission bits of `path` and its group, links not followed.
int ModeOf(const std::string& path);
unsigned GroupOf(const std::string& path);

// One entry of a ZIP archive built by the tests.
struct ZipEntry {
    enum class Kind { File, Folder, Symlink };
    ZipEntry(std::string name, std::string data, Kind kind = Kind::File, bool deflate = false)
        : name(std::move(name)), data(std::move(data)), kind(kind), deflate(deflate) {}

    std::string name;
    std::string data;  // for a link: its target
    Kind kind;
    bool deflate;
    std::optional<std::uint32_t> crc;     // a wrong one damages the entry
    std::optional<std::uint16_t> method;  // an unknown one makes the entry unreadable
    bool encrypted = false;               // flagged as encrypted (traditional ZIP encryption)
    std::string extra;                    // the extra field, in both headers
    // Bytes stored as they are, already compressed with `method` (then `crc` and `size` are
    // those of the unpacked data).
    std::optional<std::string> compressed;
    std::optional<std::uint32_t> size;  // the unpacked size stated, when `data` is not the data
    // In the central directory only, pointing at the data of the entry of this index, whose
    // header and bytes stand once in the archive.
    std::optional<std::size_t> sharesDataOf;
};

std::string MakeZip(const std::vector<ZipEntry>& entries);

enum class Compression { Deflate, BZip2 };
// An entry of `mebibytes` MiB of zero bytes that takes a few bytes per MiB in the archive: one
// compressed stretch repeated.
ZipEntry Zeros(const std::string& name, std::uint32_t mebibytes, Compression compression);

// An empty entry encrypted with AES-256 as WinZip writes it (salt, password check and
// authentication code): opening it costs the archiver a key derivation.
ZipEntry AesEncrypted(const std::string& name);

// content.xml around `body`, the inside of office:text; `automaticStyles` goes into
// office:automatic-styles.
std::string ContentXml(const std::string& body, const std::string& automaticStyles = "");

// A minimal .odt package: the mimetype entry, content.xml and any extra entries.
std::string MakeOdt(const std::string& contentXml, std::vector<ZipEntry> extra = {});
// Where MakeOdt puts the first extra entry.
inline constexpr std::size_t kFirstExtraEntry = 2;

// `entry`, standing at `index` in the archive, followed by `copies - 1` central-directory entries
// named "<its name>.1" and on, all pointing at its data.
std::vector<ZipEntry> SharingData(const ZipEntry& entry, std::size_t copies, std::size_t index);

// `data` compressed as a gzip file.
std::string MakeGzip(const std::string& data);
// A tar archive holding one file, `name` with `data`.
std::string MakeTar(const std::string& name, const std::string& data);

// A PNG picture of `width` by `height` pixels, all of one grey.
std::string MakePng(int width, int height);

// A small document as a word processor writes it: a heading, paragraphs, a list, a table, a
// picture and a footnote in content.xml, with styles.xml, meta.xml, the manifest and the picture
// kSamplePicture of kSamplePictureWidth by 30 pixels.
std::string MakeSampleOdt();
inline constexpr const char* kSamplePicture = "Pictures/10000000000000300000001E.png";
inline constexpr int kSamplePictureWidth = 48;

}  // namespace testing_files
