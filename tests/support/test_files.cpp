/*
 * Builds the files the tests feed the program, byte by byte: ZIP archives with headers that can be
 * made to lie about sizes, checksums, methods or where data sits, ODF packages on top of them,
 * gzip, tar and PNG files, and compressed runs of zero bytes that unpack far larger than they are
 * stored. Every entry goes through MakeZip, which writes each local header and its data first and
 * then the central directory and end record that point back at them. The scoped classes change a
 * process-wide setting (TMPDIR, the file size limit, the umask, a mounted tmpfs) in the
 * constructor and put it back in the destructor, so they must be destroyed in reverse order of
 * creation. The remaining helpers read and inspect files on disk, using lstat so links are not
 * followed.
 */
#include "test_files.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

#include <csignal>

#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

#include <QByteArray>
#include <QtGlobal>

namespace testing_files {
namespace {

// Little-endian, as ZIP and gzip store their numbers; bits above 16 are dropped.
void Put16(std::string& out, std::uint32_t value) {
    out += static_cast<char>(value & 0xff);
    out += static_cast<char>((value >> 8) & 0xff);
}

// Low half first, so 0x04034b50 becomes the bytes 50 4b 03 04.
void Put32(std::string& out, std::uint32_t value) {
    Put16(out, value & 0xffff);
    Put16(out, value >> 16);
}

// Deflates in a single call with no zlib header or trailer, the raw form ZIP and gzip wrap
// themselves.
std::string RawDeflate(const std::string& data) {
    z_stream stream{};
    // Negative window bits select raw deflate.
    deflateInit2(&stream, Z_BEST_COMPRESSION, Z_DEFLATED, -15, 9, Z_DEFAULT_STRATEGY);
    // deflateBound gives room for the whole output, so one Z_FINISH call always completes.
    std::string out(deflateBound(&stream, data.size()), '\0');
    stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
    stream.avail_in = static_cast<uInt>(data.size());
    stream.next_out = reinterpret_cast<Bytef*>(out.data());
    stream.avail_out = static_cast<uInt>(out.size());
    deflate(&stream, Z_FINISH);
    out.resize(stream.total_out);
    deflateEnd(&stream);
    return out;
}

// The Unix file type and permissions MakeZip stores in the high half of the external attributes.
std::uint32_t UnixMode(ZipEntry::Kind kind) {
    switch (kind) {
        case ZipEntry::Kind::Folder:
            return S_IFDIR | 0755;
        case ZipEntry::Kind::Symlink:
            return S_IFLNK | 0777;
        case ZipEntry::Kind::File:
            break;
    }
    return S_IFREG | 0644;
}

// Writes bits most significant first, as BZip2 streams are made.
class BitWriter {
public:
    // Writes the low `count` bits of `value`, highest first; Put(5, 3) writes 1, 0, 1.
    void Put(std::uint64_t value, int count) {
        for (int bit = count - 1; bit >= 0; --bit) {
            PutBit(static_cast<int>((value >> bit) & 1));
        }
    }
    // `used_` counts bits written; a fresh zero byte is appended whenever it reaches a multiple of
    // 8, and a set bit is ORed in at 0x80 >> (used_ % 8), so the fourth bit of a byte lands at
    // 0x10.
    void PutBit(int bit) {
        if (used_ % 8 == 0) {
            bytes_ += '\0';
        }
        if (bit != 0) {
            bytes_.back() = static_cast<char>(bytes_.back() | (0x80 >> (used_ % 8)));
        }
        ++used_;
    }
    const std::string& bytes() const { return bytes_; }

private:
    std::string bytes_;
    std::size_t used_ = 0;
};

// Bit 0 is the highest bit of byte 0, matching BitWriter's order.
int BitAt(const std::string& bytes, std::size_t bit) {
    return (static_cast<unsigned char>(bytes[bit / 8]) >> (7 - bit % 8)) & 1;
}

// Reads `count` bits (at most 64) starting at `bit` as one big-endian number.
std::uint64_t BitsAt(const std::string& bytes, std::size_t bit, int count) {
    std::uint64_t value = 0;
    for (int i = 0; i < count; ++i) {
        value = value << 1 |
                static_cast<std::uint64_t>(BitAt(bytes, bit + static_cast<std::size_t>(i)));
    }
    return value;
}

// A BZip2 stream of one block of 45,000,000 zero bytes.
const std::string kBZip2Zeros(
    "\x42\x5A\x68\x39\x31\x41\x59\x26\x53\x59\xC9\x01\xB6\xC8\x01\x58\xAB\x40\x20\xC0"
    "\x00\x10\x00\x00\x08\x20\x00\x30\xCC\x05\x29\xA6\x52\x48\x52\x6C\x54\x92\x14\x9E"
    "\x2E\xE4\x8A\x70\xA1\x21\x92\x03\x6D\x90",
    50);
// The number of bytes one copy of the block in kBZip2Zeros unpacks to.
constexpr std::uint64_t kBZip2BlockZeros = 45000000;
constexpr std::uint64_t kBZip2EndMagic = 0x177245385090;

// The block of kBZip2Zeros repeated until `size` bytes are reached, as one BZip2 stream.
std::string BZip2Zeros(std::uint64_t size) {
    // The stream ends with the 48-bit end magic, the 32-bit stream CRC (80 bits together) and up
    // to 7 padding bits, so searching backwards from 80 bits before the end finds where the block
    // stops.
    std::size_t end = kBZip2Zeros.size() * 8 - 80;
    while (BitsAt(kBZip2Zeros, end, 48) != kBZip2EndMagic) {
        --end;
    }
    // The block CRC follows the 32-bit stream header and the 48-bit block magic, so it starts at
    // bit 80.
    const auto blockCrc = static_cast<std::uint32_t>(BitsAt(kBZip2Zeros, 80, 32));
    BitWriter out;
    out.Put(BitsAt(kBZip2Zeros, 0, 32), 32);  // "BZh9"
    std::uint32_t streamCrc = 0;
    // Copies the block (from its magic up to the end magic) bit by bit, since the block does not
    // end on a byte boundary; 100 MiB (104,857,600 bytes) takes 3 blocks, 135,000,000 bytes in
    // all.
    for (std::uint64_t done = 0; done < size; done += kBZip2BlockZeros) {
        for (std::size_t bit = 32; bit < end; ++bit) {
            out.PutBit(BitAt(kBZip2Zeros, bit));
        }
        // BZip2's stream CRC: rotate the running value left by one bit, then XOR in each block's
        // CRC.
        streamCrc = (streamCrc << 1 | streamCrc >> 31) ^ blockCrc;
    }
    // Written after all blocks, followed by the combined CRC; BitWriter pads the last byte with
    // zero bits.
    out.Put(kBZip2EndMagic, 48);
    out.Put(streamCrc, 32);
    return out.bytes();
}

// One MiB of zero bytes deflated and flushed, repeated: each stretch stands on its own.
std::string DeflatedZeros(std::uint32_t mebibytes) {
    // Compresses one MiB once and repeats the output instead of compressing the whole run.
    const std::string mebibyte(std::size_t{1} << 20, '\0');
    z_stream stream{};
    deflateInit2(&stream, Z_BEST_COMPRESSION, Z_DEFLATED, -15, 9, Z_DEFAULT_STRATEGY);
    // Headroom beyond the bound, so the single deflate call can finish with the flush.
    std::string stretch(deflateBound(&stream, mebibyte.size()) + 16, '\0');
    stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(mebibyte.data()));
    stream.avail_in = static_cast<uInt>(mebibyte.size());
    stream.next_out = reinterpret_cast<Bytef*>(stretch.data());
    stream.avail_out = static_cast<uInt>(stretch.size());
    // A full flush ends on a byte boundary and resets the history, so copies of the stretch can
    // follow each other and still decode.
    deflate(&stream, Z_FULL_FLUSH);
    stretch.resize(stream.total_out);
    deflateEnd(&stream);
    std::string out;
    for (std::uint32_t i = 0; i < mebibytes; ++i) {
        out += stretch;
    }
    return out + std::string("\x03\x00", 2);  // a last, empty block
}

// The CRC of `size` zero bytes, built by appending the CRC of one MiB once per MiB with
// crc32_combine rather than reading every byte; the loop rounds `size` up to whole MiBs, so 3 MiB
// takes three combines.
std::uint32_t ZerosCrc(std::uint64_t size) {
    const std::string mebibyte(std::size_t{1} << 20, '\0');
    const uLong one = crc32(0, reinterpret_cast<const Bytef*>(mebibyte.data()),
                            static_cast<uInt>(mebibyte.size()));
    uLong crc = 0;
    for (std::uint64_t done = 0; done < size; done += mebibyte.size()) {
        crc = crc32_combine(crc, one, static_cast<z_off_t>(mebibyte.size()));
    }
    return static_cast<std::uint32_t>(crc);
}

}  // namespace

// `data` stays empty, so the unpacked size and CRC have to be set here for MakeZip to state them.
ZipEntry Zeros(const std::string& name, std::uint32_t mebibytes, Compression compression) {
    const std::uint64_t size = std::uint64_t{mebibytes} << 20;
    ZipEntry entry(name, "");
    entry.size = static_cast<std::uint32_t>(size);
    entry.crc = ZerosCrc(size);
    if (compression == Compression::Deflate) {
        // ZIP method 8 is deflate and 12 is BZip2.
        entry.method = 8;
        entry.compressed = DeflatedZeros(mebibytes);
    } else {
        entry.method = 12;
        // Whole blocks only: the entry then holds a little more than stated, which is where a
        // lying size leads.
        entry.compressed = BZip2Zeros(size);
    }
    return entry;
}

// mkdtemp replaces the XXXXXX in place and creates the folder readable only by its owner.
TempFolder::TempFolder() {
    std::string name = std::filesystem::temp_directory_path().string() + "/folivant-test-XXXXXX";
    if (::mkdtemp(name.data()) == nullptr) {
        throw std::runtime_error("mkdtemp failed");
    }
    // Kept with a trailing "/" so operator/ can simply append a name.
    path_ = name + "/";
}

// Every error goes into `error` and is ignored, so the destructor never throws; the walk stops at
// the first error.
TempFolder::~TempFolder() {
    std::error_code error;
    // Tests may leave read-only folders behind; make them removable first.
    for (auto walk = std::filesystem::recursive_directory_iterator(path_, error);
         !error && walk != std::filesystem::recursive_directory_iterator(); walk.increment(error)) {
        // Symlinks are skipped so chmod never follows one to a folder outside.
        if (walk->is_directory(error) && !walk->is_symlink(error)) {
            ::chmod(walk->path().c_str(), 0700);
        }
    }
    // The trailing "/" is stripped before remove_all.
    std::filesystem::remove_all(path_.substr(0, path_.size() - 1), error);
}

// Through Qt's calls, which hold the lock that Qt's own readers of the environment take: Qt
// Test's watchdog thread reads it as each test function starts, and a bare setenv() beside that
// read can move the environment under it.
ScopedTmpdir::ScopedTmpdir(const std::string& folder) {
    // `old_` is left empty when TMPDIR was unset, so the destructor unsets it instead of setting
    // it to an empty value.
    if (qEnvironmentVariableIsSet("TMPDIR")) {
        old_ = qgetenv("TMPDIR").toStdString();
    }
    qputenv("TMPDIR", QByteArray::fromStdString(folder));
}

ScopedTmpdir::~ScopedTmpdir() {
    if (old_) {
        qputenv("TMPDIR", QByteArray::fromStdString(*old_));
    } else {
        qunsetenv("TMPDIR");
    }
}

// SIGXFSZ is ignored before the limit is set, so a write past the limit fails with EFBIG instead
// of ending the process; the old handler is kept to restore it.
ScopedFileSizeLimit::ScopedFileSizeLimit(std::uint64_t bytes)
    : oldHandler_(std::signal(SIGXFSZ, SIG_IGN)) {
    rlimit limit{};
    ::getrlimit(RLIMIT_FSIZE, &limit);
    old_ = limit.rlim_cur;
    // Only the soft limit changes; the hard limit read above is passed back unchanged.
    limit.rlim_cur = bytes;
    if (::setrlimit(RLIMIT_FSIZE, &limit) != 0) {
        throw std::runtime_error("cannot limit the size of files");
    }
}

ScopedFileSizeLimit::~ScopedFileSizeLimit() {
    // Read again so the hard limit passed to setrlimit is the current one.
    rlimit limit{};
    ::getrlimit(RLIMIT_FSIZE, &limit);
    limit.rlim_cur = old_;
    ::setrlimit(RLIMIT_FSIZE, &limit);
    std::signal(SIGXFSZ, oldHandler_);
}

// umask returns the previous mask, which the destructor puts back.
ScopedUmask::ScopedUmask(unsigned mask) : old_(::umask(static_cast<mode_t>(mask))) {}

ScopedUmask::~ScopedUmask() {
    ::umask(static_cast<mode_t>(old_));
}

// `folder_` is built before this body runs, so the tmpfs is mounted over a fresh temporary folder;
// the size option caps what it can hold.
SmallFilesystem::SmallFilesystem(std::uint64_t bytes) {
    const std::string size = "size=" + std::to_string(bytes);
    if (::mount("tmpfs", folder_.path().c_str(), "tmpfs", 0, size.c_str()) != 0) {
        throw std::runtime_error("cannot mount a tmpfs on " + folder_.path());
    }
}

// A lazy detach, so files still open there do not block the unmount; `folder_` is removed after
// this body, once the mount is gone.
SmallFilesystem::~SmallFilesystem() {
    ::umount2(folder_.path().c_str(), MNT_DETACH);
}

bool SmallFilesystem::Available() {
    return ::geteuid() == 0;
}

// Truncates any existing file; the stream's state is checked only after the write, which also
// covers failing to open it.
void WriteFile(const std::string& path, const std::string& bytes) {
    std::ofstream file(path, std::ios::binary | std::ios::trunc);
    file.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    if (!file) {
        throw std::runtime_error("cannot write " + path);
    }
}

// A file that cannot be opened gives an empty string rather than an exception.
std::string ReadFile(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    std::ostringstream bytes;
    bytes << file.rdbuf();
    return bytes.str();
}

// lstat, so a dangling symlink still counts as existing.
bool Exists(const std::string& path) {
    struct stat info;
    return ::lstat(path.c_str(), &info) == 0;
}

namespace {

struct stat StatOf(const std::string& path) {
    struct stat info;
    if (::lstat(path.c_str(), &info) != 0) {
        throw std::runtime_error("cannot read the status of " + path);
    }
    return info;
}

}  // namespace

int ModeOf(const std::string& path) {
    // 07777 keeps the permission bits with setuid, setgid and sticky and drops the file type.
    return static_cast<int>(StatOf(path).st_mode & 07777);
}

unsigned GroupOf(const std::string& path) {
    return StatOf(path).st_gid;
}

std::vector<std::string> EntryNames(const std::string& folder) {
    std::vector<std::string> names;
    // directory_iterator leaves out "." and ".."; sorting makes the list independent of the file
    // system's order.
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        names.push_back(entry.path().filename());
    }
    std::sort(names.begin(), names.end());
    return names;
}

// Lays out the archive as local headers with their data, then the central directory, then the end
// record; all sizes and offsets are 32-bit and no ZIP64 records are written.
std::string MakeZip(const std::vector<ZipEntry>& entries) {
    std::string archive;
    std::string directory;
    std::vector<std::uint32_t> offsets;
    for (const ZipEntry& entry : entries) {
        // Folders and symlinks are never deflated, whatever `deflate` says.
        const bool deflate = entry.deflate && entry.kind == ZipEntry::Kind::File;
        // `sharesDataOf` must name an earlier entry: entries.at and offsets.at throw
        // std::out_of_range otherwise, since offsets only holds entries already written.
        const ZipEntry& dataEntry = entry.sharesDataOf ? entries.at(*entry.sharesDataOf) : entry;
        const std::string stored = dataEntry.compressed ? *dataEntry.compressed
                                   : deflate            ? RawDeflate(dataEntry.data)
                                                        : dataEntry.data;
        // For a `compressed` entry `data` is empty, so without an explicit `crc` this is the CRC
        // of nothing.
        const std::uint32_t crc = entry.crc.value_or(
            static_cast<std::uint32_t>(crc32(0, reinterpret_cast<const Bytef*>(entry.data.data()),
                                             static_cast<uInt>(entry.data.size()))));
        // Stored (0) unless deflating; an explicit `method` wins even when it does not match the
        // bytes.
        const std::uint16_t method = entry.method.value_or(deflate ? 8 : 0);
        const std::uint16_t flags = entry.encrypted ? 1 : 0;
        // A sharing entry reuses the target's local header offset, and its compressed size comes
        // from the target's bytes, so both headers describe the same data.
        const std::uint32_t offset = entry.sharesDataOf
                                         ? offsets.at(*entry.sharesDataOf)
                                         : static_cast<std::uint32_t>(archive.size());
        offsets.push_back(offset);

        // The fields from "version needed" to the extra length, in the same order in the local
        // header and the central directory entry, so one lambda writes both.
        auto common = [&](std::string& out) {
            Put16(out, 20);  // version needed
            Put16(out, flags);
            Put16(out, method);
            Put16(out, 0);       // time
            Put16(out, 0x5921);  // date: 2024-09-01
            Put32(out, crc);
            Put32(out, static_cast<std::uint32_t>(stored.size()));
            Put32(out, entry.size.value_or(static_cast<std::uint32_t>(entry.data.size())));
            Put16(out, static_cast<std::uint32_t>(entry.name.size()));
            Put16(out, static_cast<std::uint32_t>(entry.extra.size()));
        };
        // Sharing entries get no local header or data, only a central directory entry.
        if (!entry.sharesDataOf) {
            Put32(archive, 0x04034b50);
            common(archive);
            archive += entry.name;
            archive += entry.extra;
            archive += stored;
        }

        Put32(directory, 0x02014b50);
        Put16(directory, 0x0314);  // made by: Unix, so the mode below counts
        common(directory);
        Put16(directory, 0);  // comment
        Put16(directory, 0);  // disk
        Put16(directory, 0);  // internal attributes
        // The Unix mode goes in the high 16 bits; 0x10 is the MS-DOS directory attribute.
        Put32(directory,
              UnixMode(entry.kind) << 16 | (entry.kind == ZipEntry::Kind::Folder ? 0x10 : 0));
        Put32(directory, offset);
        directory += entry.name;
        directory += entry.extra;
    }
    // The directory starts right after the last entry's data.
    const std::uint32_t directoryOffset = static_cast<std::uint32_t>(archive.size());
    archive += directory;
    // End record: two disk numbers of 0, the entry count for this disk and in total, the
    // directory's size and offset, and a comment length of 0.
    Put32(archive, 0x06054b50);
    Put16(archive, 0);
    Put16(archive, 0);
    Put16(archive, static_cast<std::uint32_t>(entries.size()));
    Put16(archive, static_cast<std::uint32_t>(entries.size()));
    Put32(archive, static_cast<std::uint32_t>(directory.size()));
    Put32(archive, directoryOffset);
    Put16(archive, 0);
    return archive;
}

// The `compressed` bytes are 16 of salt, 2 of password check and 10 of authentication code, with
// no encrypted data between them since the entry is empty.
ZipEntry AesEncrypted(const std::string& name) {
    ZipEntry entry(name, "");
    entry.encrypted = true;
    entry.method = 99;
    // AE-2 entries carry no CRC, so it is zero.
    entry.crc = 0;
    // Header 0x9901 of 7 bytes: version AE-2, vendor "AE", strength 3, stored data.
    entry.extra = std::string(
        "\x01\x99\x07\x00\x02\x00"
        "AE\x03\x00\x00",
        11);
    entry.compressed = std::string(16, 's') + std::string(2, 'v') + std::string(10, 'a');
    return entry;
}

// Declares the namespaces the bodies use; the fo namespace is not among them, so markup needing it
// must declare it itself.
std::string ContentXml(const std::string& body, const std::string& automaticStyles) {
    return R"(<?xml version="1.0" encoding="UTF-8"?>
<office:document-content
 xmlns:office="urn:oasis:names:tc:opendocument:xmlns:office:1.0"
 xmlns:style="urn:oasis:names:tc:opendocument:xmlns:style:1.0"
 xmlns:text="urn:oasis:names:tc:opendocument:xmlns:text:1.0"
 xmlns:table="urn:oasis:names:tc:opendocument:xmlns:table:1.0"
 xmlns:draw="urn:oasis:names:tc:opendocument:xmlns:drawing:1.0"
 xmlns:svg="urn:oasis:names:tc:opendocument:xmlns:svg-compatible:1.0"
 xmlns:xlink="http://www.w3.org/1999/xlink"
 xmlns:dc="http://purl.org/dc/elements/1.1/"
 office:version="1.3"><office:automatic-styles>)" +
           automaticStyles + "</office:automatic-styles><office:body><office:text>" + body +
           "</office:text></office:body></office:document-content>";
}

// mimetype comes first and is stored, not deflated, with content.xml second, which is why
// kFirstExtraEntry is 2.
std::string MakeOdt(const std::string& contentXml, std::vector<ZipEntry> extra) {
    std::vector<ZipEntry> entries = {
        {"mimetype", "application/vnd.oasis.opendocument.text"},
        {"content.xml", contentXml, ZipEntry::Kind::File, true},
    };
    entries.insert(entries.end(), extra.begin(), extra.end());
    return MakeZip(entries);
}

// `index` must be where `entry` ends up in the final list handed to MakeZip; copies 3 gives
// "name", "name.1" and "name.2", and copies 0 or 1 gives just `entry`.
std::vector<ZipEntry> SharingData(const ZipEntry& entry, std::size_t copies, std::size_t index) {
    std::vector<ZipEntry> entries = {entry};
    for (std::size_t i = 1; i < copies; ++i) {
        ZipEntry copy = entry;
        copy.name += "." + std::to_string(i);
        copy.sharesDataOf = index;
        entries.push_back(copy);
    }
    return entries;
}

// Ten header bytes (magic, method, flags, time, extra flags, system), the raw deflate data, then
// the CRC and the size modulo 2^32, little-endian.
std::string MakeGzip(const std::string& data) {
    std::string out = "\x1f\x8b\x08";  // deflate
    out += std::string(6, '\0');       // no flags, no time, no extra flags
    out += '\x03';                     // made on Unix
    out += RawDeflate(data);
    Put32(out, static_cast<std::uint32_t>(crc32(0, reinterpret_cast<const Bytef*>(data.data()),
                                                static_cast<uInt>(data.size()))));
    Put32(out, static_cast<std::uint32_t>(data.size()));
    return out;
}

// One ustar header for a regular file (type "0", mode 0644, owner, group and time 0), the data
// padded to whole 512-byte blocks, then two zero blocks to end the archive.
std::string MakeTar(const std::string& name, const std::string& data) {
    std::string header(512, '\0');
    auto field = [&header](std::size_t offset, const std::string& value) {
        header.replace(offset, value.size(), value);
    };
    // Zero-padded octal to `digits` places; the NUL snprintf writes is left out of the string.
    auto octal = [](std::size_t value, int digits) {
        char text[24];
        std::snprintf(text, sizeof text, "%0*zo", digits, value);
        return std::string(text);
    };
    // Cut to 99 bytes so the 100-byte name field keeps a terminating NUL.
    field(0, name.substr(0, 99));
    field(100, "0000644");
    field(108, "0000000");
    field(116, "0000000");
    field(124, octal(data.size(), 11));
    field(136, octal(0, 11));
    // The checksum is summed with its own field filled with spaces, as tar requires.
    field(148, "        ");
    field(156, "0");
    field(257, "ustar");
    field(263, "00");
    std::size_t sum = 0;
    for (const char c : header) {
        sum += static_cast<unsigned char>(c);
    }
    // Six octal digits overwrite the start of the field; the spaces written above remain after
    // them.
    field(148, octal(sum, 6));
    header[155] = ' ';
    // 700 bytes of data take 324 bytes of padding to reach 1024; a multiple of 512 takes none.
    const std::string padding((512 - data.size() % 512) % 512, '\0');
    return header + data + padding + std::string(1024, '\0');
}

namespace {

// PNG stores its numbers big-endian.
void PutBig32(std::string& out, std::uint32_t value) {
    for (const int shift : {24, 16, 8, 0}) {
        out += static_cast<char>((value >> shift) & 0xff);
    }
}

// Length of the data, type, data, then a CRC over the type and data only, not the length.
std::string PngChunk(const std::string& type, const std::string& data) {
    std::string chunk;
    PutBig32(chunk, static_cast<std::uint32_t>(data.size()));
    const std::string typed = type + data;
    chunk += typed;
    PutBig32(chunk,
             static_cast<std::uint32_t>(crc32(0, reinterpret_cast<const Bytef*>(typed.data()),
                                              static_cast<uInt>(typed.size()))));
    return chunk;
}

// compress writes the zlib header and trailer that an IDAT chunk needs, unlike RawDeflate.
std::string ZlibCompress(const std::string& data) {
    uLongf size = compressBound(static_cast<uLong>(data.size()));
    std::string out(size, '\0');
    compress(reinterpret_cast<Bytef*>(out.data()), &size,
             reinterpret_cast<const Bytef*>(data.data()), static_cast<uLong>(data.size()));
    out.resize(size);
    return out;
}

}  // namespace

// Each row is one filter byte of 0 (none) then `width` grey bytes of 0x80; 48 by 30 gives 30 × 49
// = 1470 bytes before compression.
std::string MakePng(int width, int height) {
    std::string header;
    PutBig32(header, static_cast<std::uint32_t>(width));
    PutBig32(header, static_cast<std::uint32_t>(height));
    header += std::string("\x08\x00\x00\x00\x00", 5);  // 8-bit grey, no interlace
    std::string rows;
    for (int row = 0; row < height; ++row) {
        rows += '\0';  // no filter
        rows += std::string(static_cast<std::size_t>(width), '\x80');
    }
    return std::string("\x89PNG\r\n\x1a\n", 8) + PngChunk("IHDR", header) +
           PngChunk("IDAT", ZlibCompress(rows)) + PngChunk("IEND", "");
}

// kSamplePicture names the picture in the body, the manifest and the archive entry, so all three
// always agree.
std::string MakeSampleOdt() {
    const std::string body = std::string(R"(
<text:h text:style-name="P1" text:outline-level="1">Garden chairs</text:h>
<text:p text:style-name="Standard">The <text:span text:style-name="T1">folding</text:span> chair:
<draw:frame draw:name="Image1" text:anchor-type="as-char" svg:width="1.27cm" svg:height="0.79cm">
<draw:image xlink:href=")") + kSamplePicture +
                             R"(" xlink:type="simple" xlink:show="embed" xlink:actuate="onLoad"/>
<svg:desc>A grey chair</svg:desc></draw:frame> seats two.<text:note text:id="ftn1"
 text:note-class="footnote"><text:note-citation>1</text:note-citation><text:note-body>
<text:p text:style-name="Footnote">Measured in spring.</text:p></text:note-body></text:note></text:p>
<text:list text:style-name="L1">
<text:list-item><text:p text:style-name="P2">Oak frame</text:p></text:list-item>
<text:list-item><text:p text:style-name="P2">Linen seat</text:p></text:list-item>
</text:list>
<table:table table:name="Sizes" table:style-name="Table1">
<table:table-column table:number-columns-repeated="2"/>
<table:table-header-rows><table:table-row><table:table-cell office:value-type="string">
<text:p>Model</text:p></table:table-cell><table:table-cell office:value-type="string">
<text:p>Width</text:p></table:table-cell></table:table-row></table:table-header-rows>
<table:table-row><table:table-cell office:value-type="string"><text:p>Small</text:p>
</table:table-cell><table:table-cell office:value-type="float" office:value="45">
<text:p>45 cm</text:p></table:table-cell></table:table-row>
</table:table>
<text:p text:style-name="Standard">Last paragraph.</text:p>
)";
    // T1 declares the fo namespace on its own element because ContentXml does not declare it.
    const std::string styles =
        R"(<style:style style:name="P1" style:family="paragraph" style:parent-style-name="Heading_20_1"/>)"
        R"(<style:style style:name="T1" style:family="text"><style:text-properties fo:font-style="italic" xmlns:fo="urn:oasis:names:tc:opendocument:xmlns:xsl-fo-compatible:1.0"/></style:style>)";
    const std::string stylesXml =
        R"(<?xml version="1.0" encoding="UTF-8"?>
<office:document-styles xmlns:office="urn:oasis:names:tc:opendocument:xmlns:office:1.0"
 xmlns:style="urn:oasis:names:tc:opendocument:xmlns:style:1.0" office:version="1.3">
<office:styles><style:style style:name="Standard" style:family="paragraph"/></office:styles>
</office:document-styles>)";
    const std::string metaXml =
        R"(<?xml version="1.0" encoding="UTF-8"?>
<office:document-meta xmlns:office="urn:oasis:names:tc:opendocument:xmlns:office:1.0"
 xmlns:meta="urn:oasis:names:tc:opendocument:xmlns:meta:1.0" office:version="1.3">
<office:meta><meta:generator>folivant tests</meta:generator></office:meta></office:document-meta>)";
    const std::string manifest = std::string(R"(<?xml version="1.0" encoding="UTF-8"?>
<manifest:manifest xmlns:manifest="urn:oasis:names:tc:opendocument:xmlns:manifest:1.0" manifest:version="1.3">
 <manifest:file-entry manifest:full-path="/" manifest:media-type="application/vnd.oasis.opendocument.text"/>
 <manifest:file-entry manifest:full-path="content.xml" manifest:media-type="text/xml"/>
 <manifest:file-entry manifest:full-path="styles.xml" manifest:media-type="text/xml"/>
 <manifest:file-entry manifest:full-path="meta.xml" manifest:media-type="text/xml"/>
 <manifest:file-entry manifest:full-path=")") +
                                 kSamplePicture + R"(" manifest:media-type="image/png"/>
</manifest:manifest>)";
    // The XML entries are deflated; the picture is stored as it is.
    return MakeOdt(ContentXml(body, styles),
                   {{"styles.xml", stylesXml, ZipEntry::Kind::File, true},
                    {"meta.xml", metaXml, ZipEntry::Kind::File, true},
                    {kSamplePicture, MakePng(kSamplePictureWidth, 30)},
                    {"META-INF/manifest.xml", manifest, ZipEntry::Kind::File, true}});
}

}  // namespace testing_files
