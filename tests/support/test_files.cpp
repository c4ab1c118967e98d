#include "test_files.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

#include <sys/stat.h>
#include <zlib.h>

namespace testing_files {
namespace {

void Put16(std::string& out, std::uint32_t value) {
    out += static_cast<char>(value & 0xff);
    out += static_cast<char>((value >> 8) & 0xff);
}

void Put32(std::string& out, std::uint32_t value) {
    Put16(out, value & 0xffff);
    Put16(out, value >> 16);
}

std::string RawDeflate(const std::string& data) {
    z_stream stream{};
    deflateInit2(&stream, Z_BEST_COMPRESSION, Z_DEFLATED, -15, 9, Z_DEFAULT_STRATEGY);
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

}  // namespace

TempFolder::TempFolder() {
    std::string name = std::filesystem::temp_directory_path().string() + "/folivant-test-XXXXXX";
    if (::mkdtemp(name.data()) == nullptr) {
        throw std::runtime_error("mkdtemp failed");
    }
    path_ = name + "/";
}

TempFolder::~TempFolder() {
    std::error_code error;
    // Tests may leave read-only folders behind; make them removable first.
    for (auto walk = std::filesystem::recursive_directory_iterator(path_, error);
         !error && walk != std::filesystem::recursive_directory_iterator(); walk.increment(error)) {
        if (walk->is_directory(error) && !walk->is_symlink(error)) {
            ::chmod(walk->path().c_str(), 0700);
        }
    }
    std::filesystem::remove_all(path_.substr(0, path_.size() - 1), error);
}

void WriteFile(const std::string& path, const std::string& bytes) {
    std::ofstream file(path, std::ios::binary | std::ios::trunc);
    file.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    if (!file) {
        throw std::runtime_error("cannot write " + path);
    }
}

std::string ReadFile(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    std::ostringstream bytes;
    bytes << file.rdbuf();
    return bytes.str();
}

bool Exists(const std::string& path) {
    struct stat info;
    return ::lstat(path.c_str(), &info) == 0;
}

std::string MakeZip(const std::vector<ZipEntry>& entries) {
    std::string archive;
    std::string directory;
    for (const ZipEntry& entry : entries) {
        const bool deflate = entry.deflate && entry.kind == ZipEntry::Kind::File;
        const std::string stored = deflate ? RawDeflate(entry.data) : entry.data;
        const std::uint32_t crc = entry.crc.value_or(
            static_cast<std::uint32_t>(crc32(0, reinterpret_cast<const Bytef*>(entry.data.data()),
                                             static_cast<uInt>(entry.data.size()))));
        const std::uint16_t method = entry.method.value_or(deflate ? 8 : 0);
        const std::uint16_t flags = entry.encrypted ? 1 : 0;
        const std::uint32_t offset = static_cast<std::uint32_t>(archive.size());

        auto common = [&](std::string& out) {
            Put16(out, 20);  // version needed
            Put16(out, flags);
            Put16(out, method);
            Put16(out, 0);       // time
            Put16(out, 0x5921);  // date: 2024-09-01
            Put32(out, crc);
            Put32(out, static_cast<std::uint32_t>(stored.size()));
            Put32(out, static_cast<std::uint32_t>(entry.data.size()));
            Put16(out, static_cast<std::uint32_t>(entry.name.size()));
            Put16(out, 0);  // extra field
        };
        Put32(archive, 0x04034b50);
        common(archive);
        archive += entry.name;
        archive += stored;

        Put32(directory, 0x02014b50);
        Put16(directory, 0x0314);  // made by: Unix, so the mode below counts
        common(directory);
        Put16(directory, 0);  // comment
        Put16(directory, 0);  // disk
        Put16(directory, 0);  // internal attributes
        Put32(directory,
              UnixMode(entry.kind) << 16 | (entry.kind == ZipEntry::Kind::Folder ? 0x10 : 0));
        Put32(directory, offset);
        directory += entry.name;
    }
    const std::uint32_t directoryOffset = static_cast<std::uint32_t>(archive.size());
    archive += directory;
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

std::string MakeOdt(const std::string& contentXml, std::vector<ZipEntry> extra) {
    std::vector<ZipEntry> entries = {
        {"mimetype", "application/vnd.oasis.opendocument.text"},
        {"content.xml", contentXml, ZipEntry::Kind::File, true},
    };
    entries.insert(entries.end(), extra.begin(), extra.end());
    return MakeZip(entries);
}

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

std::string MakeTar(const std::string& name, const std::string& data) {
    std::string header(512, '\0');
    auto field = [&header](std::size_t offset, const std::string& value) {
        header.replace(offset, value.size(), value);
    };
    auto octal = [](std::size_t value, int digits) {
        char text[24];
        std::snprintf(text, sizeof text, "%0*zo", digits, value);
        return std::string(text);
    };
    field(0, name.substr(0, 99));
    field(100, "0000644");
    field(108, "0000000");
    field(116, "0000000");
    field(124, octal(data.size(), 11));
    field(136, octal(0, 11));
    field(148, "        ");
    field(156, "0");
    field(257, "ustar");
    field(263, "00");
    std::size_t sum = 0;
    for (const char c : header) {
        sum += static_cast<unsigned char>(c);
    }
    field(148, octal(sum, 6));
    header[155] = ' ';
    const std::string padding((512 - data.size() % 512) % 512, '\0');
    return header + data + padding + std::string(1024, '\0');
}

}  // namespace testing_files
