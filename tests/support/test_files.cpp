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

namespace {

void PutBig32(std::string& out, std::uint32_t value) {
    for (const int shift : {24, 16, 8, 0}) {
        out += static_cast<char>((value >> shift) & 0xff);
    }
}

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

std::string ZlibCompress(const std::string& data) {
    uLongf size = compressBound(static_cast<uLong>(data.size()));
    std::string out(size, '\0');
    compress(reinterpret_cast<Bytef*>(out.data()), &size,
             reinterpret_cast<const Bytef*>(data.data()), static_cast<uLong>(data.size()));
    out.resize(size);
    return out;
}

}  // namespace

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
    return MakeOdt(ContentXml(body, styles),
                   {{"styles.xml", stylesXml, ZipEntry::Kind::File, true},
                    {"meta.xml", metaXml, ZipEntry::Kind::File, true},
                    {kSamplePicture, MakePng(kSamplePictureWidth, 30)},
                    {"META-INF/manifest.xml", manifest, ZipEntry::Kind::File, true}});
}

}  // namespace testing_files
