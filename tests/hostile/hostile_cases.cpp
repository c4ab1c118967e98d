/*
 * Builds the tables of hostile test cases for the archiver and converter: damaged or malicious
 * packages, awkward file paths, hostile content.xml parts and links meant to escape the view. Each
 * case pairs a name and an expected Outcome with a builder that works inside a Sandbox.
 * DocumentCase builders write a file into the sandbox's documents folder and return its path;
 * ContentCase builders return the text of content.xml, which Packaged wraps into a package, and
 * some of them also name the FailureReason they expect. A DocumentCase may carry a hook of its
 * own, which ChangeBetweenArchiverRuns installs through folivant::SetBetweenArchiverRuns for as
 * long as it lives and clears when it is destroyed.
 */
#include "hostile_cases.h"

#include <algorithm>
#include <filesystem>
#include <random>
#include <stdexcept>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "folivant/archiver.h"
#include "test_files.h"

namespace hostile {
namespace {

using namespace testing_files;
using folivant::FailureReason;
using Build = std::function<std::string(const Sandbox&)>;

// The name under which Package, ChangedAfterTheListing and WriteDeep write their document;
// NextFolderLength also counts its length when it plans a path of a given size.
const std::string kDocumentName = "document.odt";

// Each case's content starts with a paragraph of kChosenText, so a page that shows the chosen text
// proves the real document was read, whatever hostile markup follows in `more`.
std::string ChosenBody(const std::string& more = "") {
    return std::string("<text:p>") + kChosenText + "</text:p>" + more;
}

std::string ChosenContent(const std::string& more = "") {
    return ContentXml(ChosenBody(more));
}

// Reserving up front means the loop never grows the string again; a count of 0 gives an empty
// string. For example, Repeated("../", 32) is 96 characters long.
std::string Repeated(const std::string& text, std::size_t times) {
    std::string out;
    out.reserve(text.size() * times);
    for (std::size_t i = 0; i < times; ++i) {
        out += text;
    }
    return out;
}

// A content part with a document type declaration; `subset` is its internal subset.
std::string WithDoctype(const std::string& doctype, const std::string& body) {
    // `doctype` is either an internal subset in brackets or an external identifier such as SYSTEM
    // "url".
    std::string content = ContentXml(body);
    // The declaration goes right after the end of the XML declaration, so it precedes the root
    // element, where XML requires it.
    content.insert(content.find("?>") + 2, "\n<!DOCTYPE office:document-content " + doctype + ">");
    return content;
}

// UTF-8 text of characters below U+10000, as UTF-16LE after a byte-order mark.
std::string Utf16(const std::string& utf8) {
    // FF FE is the little-endian byte-order mark; each character then takes two bytes, low byte
    // first.
    std::string out = "\xFF\xFE";
    for (std::size_t i = 0; i < utf8.size();) {
        const auto lead = static_cast<unsigned char>(utf8[i]);
        // The lead byte gives the sequence length: below 0x80 one byte, below 0xE0 two, otherwise
        // three. Four-byte sequences are outside what this handles.
        const int length = lead < 0x80 ? 1 : lead < 0xE0 ? 2 : 3;
        // For "ü" (C3 BC) the lead keeps 0x03, then 0x03 << 6 | 0x3C gives 0xFC, written as FC 00;
        // for "中" (E4 B8 AD) the steps give 0x04, 0x138, then 0x4E2D, written as 2D 4E.
        unsigned code = length == 1 ? lead : lead & (length == 2 ? 0x1F : 0x0F);
        for (int k = 1; k < length; ++k) {
            code = code << 6 | (static_cast<unsigned char>(utf8[i + k]) & 0x3F);
        }
        out += static_cast<char>(code & 0xFF);
        out += static_cast<char>(code >> 8);
        i += static_cast<std::size_t>(length);
    }
    return out;
}

// `width` is pasted into svg:width as it stands, which lets cases append CSS after a size; the
// height is always 2cm.
std::string Frame(const std::string& width, const std::string& image) {
    return "<text:p><draw:frame draw:style-name=\"fr1\" text:anchor-type=\"paragraph\" "
           "svg:width=\"" +
           width + "\" svg:height=\"2cm\"><draw:image xlink:href=\"" + image +
           "\"/></draw:frame></text:p>";
}

// `column`, `row` and `cell` are attribute texts placed straight after their element names, so
// each must be empty or start with a space; the table has one column, one row and one cell.
std::string Table(const std::string& column, const std::string& row, const std::string& cell) {
    return "<table:table table:name=\"T\"><table:table-column" + column + "/><table:table-row" +
           row + "><table:table-cell" + cell +
           "><text:p>cell</text:p></table:table-cell></table:table-row></table:table>";
}

// A mimetype entry naming an ODF text document, put first in each bare package built with MakeZip.
ZipEntry Mimetype() {
    return {"mimetype", "application/vnd.oasis.opendocument.text"};
}

ZipEntry Content(const std::string& content) {
    return {"content.xml", content, ZipEntry::Kind::File, true};
}

// A symbolic-link entry; its data is the link's target.
ZipEntry Link(const std::string& name, const std::string& target) {
    return {name, target, ZipEntry::Kind::Symlink};
}

// `content.xml` with one of its header fields damaged.
std::string Damaged(void (*damage)(ZipEntry&)) {
    // The damage is applied to the entry before MakeZip encodes it, so the written header carries
    // the broken field.
    ZipEntry content = Content(ChosenContent());
    damage(content);
    // A bare zip rather than MakeOdt, so the damaged content.xml is the only entry beside the
    // mimetype.
    return MakeZip({Mimetype(), content});
}

// A relative path from any folder of the sandbox to `path`, climbing to the root first.
std::string FromAnywhere(const std::string& path) {
    // Climbing above the root stays at the root, so 32 steps reach it from any folder fewer than
    // 32 levels deep. `path` must be absolute: "/tmp/s" becomes 32 copies of "../" followed by
    // "tmp/s".
    return Repeated("../", 32) + path.substr(1);
}

std::string Write(const Sandbox& sandbox, const std::string& name, const std::string& bytes) {
    // documents() is joined to the name without a separator, so it has to end in "/".
    const std::string path = sandbox.documents() + name;
    WriteFile(path, bytes);
    return path;
}

// The case's builder writes the bytes from `package` under kDocumentName and returns the path;
// `package` is captured by value, so the case outlives the call.
DocumentCase Package(const char* name, Outcome expected, Build package) {
    return {name, expected, [package](const Sandbox& sandbox) {
                return Write(sandbox, kDocumentName, package(sandbox));
            }};
}

// A package for the decoy that someone puts in the chosen document's place: entries encrypted
// with AES, which the archiver only refuses once it unpacks them, beside a text of its own.
std::string EncryptedDecoy() {
    std::vector<ZipEntry> entries;
    for (int i = 0; i < 20; ++i) {
        entries.push_back(AesEncrypted("Pictures/" + std::to_string(i)));
    }
    return MakeOdt(ContentXml("<text:p>A decoy</text:p>"), entries);
}

// The chosen document, changed by `change` once the archiver has listed it.
DocumentCase ChangedAfterTheListing(const char* name,
                                    void (*change)(const Sandbox&, const std::string& document)) {
    // The expected page is the plain document's. `change` becomes the case's hook, run between
    // archiver runs by ChangeBetweenArchiverRuns.
    return {name, Outcome::Page,
            [](const Sandbox& sandbox) { return WritePlainDocument(sandbox, kDocumentName); },
            change};
}

// `count` entries of one name `depth` folders deep, sharing the data of the first.
std::vector<ZipEntry> OneDeepName(std::size_t count, std::size_t depth) {
    // With depth 30 every entry is named "d/" thirty times then "f", 62 characters in all.
    std::vector<ZipEntry> entries(count, ZipEntry(Repeated("d/", depth) + "f", "x"));
    for (std::size_t i = 1; i < count; ++i) {
        // Each entry after the first points at kFirstExtraEntry's data instead of carrying its
        // own, so the package stays small however many entries it lists.
        entries[i].sharesDataOf = kFirstExtraEntry;
    }
    return entries;
}

std::string ManyEntries(std::size_t count) {
    std::vector<ZipEntry> entries = {Mimetype(), Content(ChosenContent())};
    for (std::size_t i = 0; i < count; ++i) {
        // Empty entries, 1000 to a folder: entry 12345 goes to Pictures/12/12345, so 100,000
        // entries fill 100 folders.
        entries.emplace_back("Pictures/" + std::to_string(i / 1000) + "/" + std::to_string(i), "");
    }
    return MakeZip(entries);
}

std::string RandomBytes(std::size_t size) {
    // A fixed seed gives the same bytes on every run; each byte keeps the low 8 bits of a 32-bit
    // draw.
    std::mt19937 random(6);
    std::string bytes(size, '\0');
    for (char& byte : bytes) {
        byte = static_cast<char>(random());
    }
    return bytes;
}

// A plain document named `name`, beside decoys that a pattern made of that name would match.
DocumentCase Named(const char* name, std::string fileName, std::vector<std::string> decoys = {}) {
    return {name, Outcome::Page, [fileName, decoys](const Sandbox& sandbox) {
                for (const std::string& decoy : decoys) {
                    Write(sandbox, decoy, MakeOdt(ContentXml("<text:p>A decoy</text:p>")));
                }
                return WritePlainDocument(sandbox, fileName);
            }};
}

// How long the next folder's name is on the way from `path` to a document path of `length`
// characters: 200 while that leaves room, then the rest; never so long that one character is left
// over, which no folder and its "/" could fill.
std::size_t NextFolderLength(const std::string& path, std::size_t length) {
    // `left` is what remains for folders and their separators. The caller only asks while the path
    // is still short of `length`, so `left` is at least 1 and the unsigned subtraction does not
    // wrap.
    const std::size_t left = length - path.size() - kDocumentName.size();
    // The "- 1" keeps room for the "/" after the name.
    const std::size_t name = std::min<std::size_t>(200, left - 1);
    if (name == 0) {
        throw std::runtime_error("no path of " + std::to_string(length) + " characters below " +
                                 path);
    }
    // With 203 left, a name of 200 leaves 2, room for one more folder of 1 character. With 202
    // left, 200 would leave 1, so the name drops to 199 and again leaves 2.
    return left - name - 1 == 1 ? name - 1 : name;
}

// A plain document at a path of exactly `length` characters, however long the temporary folder's
// path is. Made through descriptors, since the system refuses whole paths beyond its limit.
std::string WriteDeep(const Sandbox& sandbox, std::size_t length) {
    std::string path = sandbox.documents();
    // Each step below works relative to an open folder descriptor, so no system call ever sees a
    // path longer than one folder name.
    int folder = ::open(path.c_str(), O_RDONLY | O_DIRECTORY);
    while (path.size() + kDocumentName.size() < length) {
        const std::string part(NextFolderLength(path, length), 'd');
        ::mkdirat(folder, part.c_str(), S_IRWXU);
        // The descriptor of the new folder replaces its parent's, which is closed, so at most two
        // are open at once.
        const int sub = ::openat(folder, part.c_str(), O_RDONLY | O_DIRECTORY);
        ::close(folder);
        folder = sub;
        path += part + "/";
    }
    // The document holds the chosen text, so a case that reaches the page shows it.
    const std::string bytes = MakeOdt(ChosenContent());
    const int file = ::openat(folder, kDocumentName.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    const bool written = file >= 0 && ::write(file, bytes.data(), bytes.size()) ==
                                          static_cast<ssize_t>(bytes.size());
    ::close(file);
    ::close(folder);
    // A failed write, or a path that came out shorter or longer than asked, stops the case rather
    // than testing the wrong length.
    if (!written || path.size() + kDocumentName.size() != length) {
        throw std::runtime_error("cannot write a document of " + std::to_string(length) +
                                 " characters at " + path);
    }
    // The returned whole path may be longer than the system accepts, as in the 5000-character
    // case, which expects the open to fail.
    return path + kDocumentName;
}

std::string BillionLaughs() {
    // lol0 is "lol"; each further level holds ten references to the level below, so &lol9; expands
    // to 10^9 copies of "lol", three billion characters.
    std::string subset = "[<!ENTITY lol0 \"lol\">";
    for (int level = 1; level <= 9; ++level) {
        subset += "<!ENTITY lol" + std::to_string(level) + " \"" +
                  Repeated("&lol" + std::to_string(level - 1) + ";", 10) + "\">";
    }
    return WithDoctype(subset + "]", ChosenBody("<text:p>&lol9;</text:p>"));
}

// Each reference is small, its text is not: the heading grows quadratically with the document,
// and the contents repeat it.
std::string QuadraticHeading() {
    // A 100,000-character entity referenced 2000 times makes a heading of 200,000,000 characters
    // after expansion, from a content part of about 110 KB.
    return WithDoctype("[<!ENTITY big \"" + std::string(100000, 'A') + "\">]",
                       ChosenBody("<text:table-of-content><text:index-body/>"
                                  "</text:table-of-content><text:h text:outline-level=\"1\">" +
                                  Repeated("&big;", 2000) + "</text:h>"));
}

// `count` attributes named a0, a1, ... with empty values, as written in a start tag.
std::string Attributes(std::size_t count, const std::string& equals = "=\"\"") {
    // Attributes(2) gives ` a0="" a1=""`; `equals` replaces the text after each name, so the same
    // list can serve an ATTLIST declaration or a reference-escaped entity.
    std::string attributes;
    for (std::size_t i = 0; i < count; ++i) {
        attributes += " a" + std::to_string(i) + equals;
    }
    return attributes;
}

// A table of contents with an empty index body, which a converter fills from the document's
// headings.
const std::string kContents = "<text:table-of-content><text:index-body/></text:table-of-content>";

// A list style named "L" that numbers level 1; cases pass it to ContentXml beside the body.
const std::string kNumberedListStyle =
    "<text:list-style style:name=\"L\"><text:list-level-style-number text:level=\"1\"/>"
    "</text:list-style>";

const std::string kItem = "<text:list-item><text:p>i</text:p></text:list-item>";

// `count` numbered lists of one item, a paragraph between them, each continuing the one before:
// by naming it, or by continuing the numbering.
std::string ContinuedLists(int count, bool byName) {
    std::string lists;
    for (int i = 0; i < count; ++i) {
        // List 0 continues nothing; with `byName`, list 3 names its predecessor as
        // text:continue-list="l2".
        const std::string continues = i == 0 ? ""
                                      : byName
                                          ? " text:continue-list=\"l" + std::to_string(i - 1) + "\""
                                          : " text:continue-numbering=\"true\"";
        lists += "<text:list text:style-name=\"L\" xml:id=\"l" + std::to_string(i) + "\"" +
                 continues + ">" + kItem + "</text:list><text:p>p</text:p>";
    }
    return ContentXml(ChosenBody(lists), kNumberedListStyle);
}

// Contents that each list every heading, over one large heading: the page grows with the
// contents' count times the heading's size.
std::string ContentsOverHeading(std::size_t contents, const std::string& heading) {
    return ChosenContent(Repeated(kContents, contents) + "<text:h>" + heading + "</text:h>");
}

std::string Nested(const std::string& open, const std::string& close, int depth) {
    // `close` repeats `depth` times after the chosen paragraph, so it must close what one `open`
    // opened, innermost first.
    return Repeated(open, static_cast<std::size_t>(depth)) + ChosenBody() +
           Repeated(close, static_cast<std::size_t>(depth));
}

}  // namespace

ChangeBetweenArchiverRuns::ChangeBetweenArchiverRuns(const DocumentCase& hostileCase,
                                                     Sandbox& sandbox,
                                                     const std::string& document) {
    // Without a hook there is nothing to install, and the archiver runs unchanged.
    if (hostileCase.meanwhile) {
        // The sandbox is captured by reference and must outlive this object; the document path is
        // copied.
        folivant::SetBetweenArchiverRuns([change = hostileCase.meanwhile, &sandbox, document] {
            change(sandbox, document);
            // After each change the sandbox settles its documents before the archiver runs again.
            sandbox.SettleDocuments();
        });
    }
}

ChangeBetweenArchiverRuns::~ChangeBetweenArchiverRuns() {
    // An empty function clears the hook, so no later case runs with this one's change; it is
    // cleared even when none was installed.
    folivant::SetBetweenArchiverRuns({});
}

std::string WritePlainDocument(const Sandbox& sandbox, const std::string& name) {
    return Write(sandbox, name, MakeOdt(ChosenContent()));
}

// One real picture beside three links: one looping back to /Pictures, one to the secret file and
// one to the documents folder.
std::string WritePicturesWithLinks(const Sandbox& sandbox) {
    return Write(sandbox, kDocumentName,
                 MakeOdt(ChosenContent(Frame("2cm", "Pictures/image.png")),
                         {{"Pictures/image.png", kPictureBytes},
                          Link("Pictures/loop", "/Pictures"),
                          Link("Pictures/secret.png", sandbox.secret()),
                          Link("Pictures/documents", sandbox.documents())}));
}

DocumentCase Packaged(const ContentCase& content) {
    // The content built for the sandbox becomes content.xml of a regular ODF package, written
    // under kDocumentName.
    return Package(
        content.name, content.expected,
        [build = content.content](const Sandbox& sandbox) { return MakeOdt(build(sandbox)); });
}

std::vector<DocumentCase> ArchiveCases() {
    // Content that shows the chosen text and a picture frame whose image is `source`.
    const auto image = [](const std::string& source) {
        return ChosenContent(Frame("2cm", source));
    };
    return {
        Package("entries named ../", Outcome::Page,
                [](const Sandbox& s) {
                    // Each entry aims at the same name above the workspace by a different climb;
                    // the case still expects the page.
                    const std::string e = s.EscapeName();
                    return MakeOdt(ChosenContent(), {{"../" + e, "x"},
                                                     {"../../" + e, "x"},
                                                     {Repeated("../", 32) + e, "x"},
                                                     {"Pictures/../../" + e, "x"}});
                }),
        Package("absolute entry names", Outcome::Page,
                [](const Sandbox& s) {
                    // Absolute names pointing into the temporary folder, the documents folder and
                    // the root.
                    return MakeOdt(ChosenContent(), {{s.temp() + s.EscapeName(), "x"},
                                                     {s.documents() + s.EscapeName(), "x"},
                                                     {"/" + s.EscapeName(), "x"}});
                }),
        Package("link to a folder outside, written through", Outcome::OpenFailed,
                [](const Sandbox& s) {
                    // The link points at the documents folder, and the next entry tries to write
                    // through it.
                    return MakeOdt(ChosenContent(), {Link("Pictures/out", s.documents()),
                                                     {"Pictures/out/" + s.EscapeName(), "x"}});
                }),
        Package("relative link out of the workspace, written through", Outcome::OpenFailed,
                [](const Sandbox& s) {
                    return MakeOdt(ChosenContent(),
                                   {Link("up", "../../.."), {"up/" + s.EscapeName(), "x"}});
                }),
        Package("link to the secret shown as a picture", Outcome::Page,
                [image](const Sandbox& s) {
                    // The frame's image is a link to the secret file; the case expects a page all
                    // the same.
                    return MakeOdt(image("Pictures/secret.png"),
                                   {Link("Pictures/secret.png", s.secret())});
                }),
        Package("link into the workspace", Outcome::OpenFailed,
                [image](const Sandbox&) {
                    // The link climbs out of Pictures to the package's own content.xml.
                    return MakeOdt(image("Pictures/content.png"),
                                   {Link("Pictures/content.png", "../content.xml")});
                }),
        Package("link cycle under Pictures", Outcome::Page,
                [image](const Sandbox&) {
                    // Pictures/loop points back at /Pictures, so the image path passes through the
                    // loop three times.
                    return MakeOdt(image("Pictures/loop/loop/loop/image.png"),
                                   {Link("Pictures/loop", "/Pictures")});
                }),
        Package(
            "a file and a folder of the same name", Outcome::OpenFailed,
            [](const Sandbox&) {
                // "Pictures" arrives as a file, then as the folder of the next entry.
                return MakeOdt(ChosenContent(), {{"Pictures", "x"}, {"Pictures/image.png", "x"}});
            }),
        Package("duplicate entries", Outcome::Page,
                [](const Sandbox&) {
                    // Two content.xml entries with different extra paragraphs; a page is expected
                    // either way.
                    return MakeZip({Mimetype(), Content(ChosenContent("<text:p>first</text:p>")),
                                    Content(ChosenContent("<text:p>second</text:p>"))});
                }),
        Package("truncated package", Outcome::OpenFailed,
                [](const Sandbox&) {
                    const std::string package = MakeOdt(ChosenContent());
                    // Cutting the package in half removes the zip's central directory, which sits
                    // at the end of the file.
                    return package.substr(0, package.size() / 2);
                }),
        Package("damaged CRC", Outcome::OpenFailed,
                [](const Sandbox&) {
                    // A CRC that does not match the entry's data.
                    return Damaged([](ZipEntry& entry) { entry.crc = 0x12345678; });
                }),
        Package("unknown compression method", Outcome::OpenFailed,
                [](const Sandbox&) { return Damaged([](ZipEntry& entry) { entry.method = 77; }); }),
        Package("encrypted entries", Outcome::OpenFailed,
                [](const Sandbox&) {
                    return Damaged([](ZipEntry& entry) { entry.encrypted = true; });
                }),
        // Each costs the archiver a key derivation and writes nothing the limits would see.
        Package("20,000 AES-encrypted empty entries", Outcome::OpenFailed,
                [](const Sandbox&) {
                    // Every one of the 20,000 entries is an empty AES-encrypted picture.
                    std::vector<ZipEntry> entries;
                    for (int i = 0; i < 20000; ++i) {
                        entries.push_back(AesEncrypted("Pictures/" + std::to_string(i)));
                    }
                    return MakeOdt(ChosenContent(), entries);
                }),
        // What the archiver listed is what it unpacks: never the decoy.
        ChangedAfterTheListing("the decoy renamed over the document after the listing",
                               [](const Sandbox& s, const std::string& document) {
                                   // The decoy is written beside the document first, then renamed
                                   // over it in one step.
                                   const std::string decoy = s.documents() + ".decoy.odt";
                                   WriteFile(decoy, EncryptedDecoy());
                                   std::filesystem::rename(decoy, document);
                               }),
        ChangedAfterTheListing("the document rewritten in place after the listing",
                               [](const Sandbox&, const std::string& document) {
                                   // Rewriting the same file in place, unlike the rename above.
                                   WriteFile(document, EncryptedDecoy());
                               }),
        Package("gzip file", Outcome::OpenFailed,
                [](const Sandbox&) { return MakeGzip(ChosenContent()); }),
        Package("tar archive", Outcome::OpenFailed,
                [](const Sandbox&) { return MakeTar("content.xml", ChosenContent()); }),
        Package("random bytes", Outcome::OpenFailed,
                [](const Sandbox&) { return RandomBytes(65536); }),
        Package("empty file", Outcome::OpenFailed, [](const Sandbox&) { return std::string(); }),
        Package("100,000 entries", Outcome::Page,
                [](const Sandbox&) { return ManyEntries(100000); }),
        Package("compression bomb of 200 MB", Outcome::Page,
                [](const Sandbox&) {
                    // 200 << 20 is 209,715,200 zero bytes; this stays within the limits, so a page
                    // is still expected.
                    return MakeOdt(ChosenContent(),
                                   {{"Pictures/bomb.bin", std::string(std::size_t{200} << 20, '\0'),
                                     ZipEntry::Kind::File, true}});
                }),
        // Beyond the limit on the unpacked package, whatever the compression or the directory
        // says: the archiver is stopped and the workspace emptied at once.
        Package("BZip2 entry of 1.2 GiB", Outcome::OpenFailed,
                [](const Sandbox&) {
                    return MakeOdt(ChosenContent(),
                                   {Zeros("Pictures/bomb.bin", 1200, Compression::BZip2)});
                }),
        Package("128 entries sharing one deflated 16 MiB entry", Outcome::OpenFailed,
                [](const Sandbox&) {
                    // 128 entries all unpacking one 16 MiB stream make 2 GiB from the data of a
                    // single entry.
                    return MakeOdt(ChosenContent(),
                                   SharingData(Zeros("Pictures/bomb.bin", 16, Compression::Deflate),
                                               128, kFirstExtraEntry));
                }),
        Package("1,500 nested folders around a bomb", Outcome::OpenFailed,
                [](const Sandbox&) {
                    // The bomb sits below 1500 folders, a path of 3000 characters before its name.
                    return MakeOdt(ChosenContent(), {Zeros(Repeated("d/", 1500) + "bomb.bin", 1200,
                                                           Compression::Deflate)});
                }),
        // Each entry costs the archiver a walk down its folders, and all of them name one file:
        // minutes of its processor time, with next to nothing written.
        Package("430,000 entries of one name 30 folders deep", Outcome::OpenFailed,
                [](const Sandbox&) { return MakeOdt(ChosenContent(), OneDeepName(430000, 30)); }),
        // Whatever the package holds beside content.xml, its own page is written and shown.
        Package("entries under the page's name and its former temporary name", Outcome::Page,
                [](const Sandbox&) {
                    // Both entries hold kSecretText, which must not appear on the page the
                    // converter writes.
                    return MakeOdt(ChosenContent(), {{"content.html", kSecretText},
                                                     {"content.html.part", kSecretText}});
                }),
        Package("content.xml missing", Outcome::ReadFailed,
                [](const Sandbox&) { return MakeZip({Mimetype()}); }),
        Package("content.xml a folder", Outcome::ReadFailed,
                [](const Sandbox&) {
                    // A folder named content.xml, with a content.xml of the chosen text inside it.
                    return MakeZip({Mimetype(),
                                    {"content.xml/", "", ZipEntry::Kind::Folder},
                                    {"content.xml/content.xml", ChosenContent()}});
                }),
        Package("content.xml a link to the secret", Outcome::ReadFailed,
                [](const Sandbox& s) {
                    // content.xml is an absolute link to the secret file; reading it is expected
                    // to fail.
                    return MakeZip({Mimetype(), Link("content.xml", s.secret())});
                }),
        Package("content.xml a relative link to the secret", Outcome::OpenFailed,
                [](const Sandbox& s) {
                    // The same target reached by climbing, which is refused when the package is
                    // opened.
                    return MakeZip({Mimetype(), Link("content.xml", FromAnywhere(s.secret()))});
                }),
    };
}

std::vector<DocumentCase> PathCases() {
    return {
        Named("spaces and quotes", "my \"quoted\" 'document'.odt"),
        Named("asterisk", "a*b.odt", {"aXb.odt", "ab.odt"}),
        Named("question mark", "a?b.odt", {"aXb.odt"}),
        Named("brackets", "[ab].odt", {"a.odt", "b.odt"}),
        Named("leading dash", "-y.odt"),
        Named("leading at sign", "@list.odt"),
        Named("non-ASCII", "ünïcødé 中文.odt"),
        Named("colon and backslash", "a:b\\c.odt"),
        {"path of 4000 characters", Outcome::Page,
         [](const Sandbox& s) { return WriteDeep(s, 4000); }},
        {"path beyond the system's limit", Outcome::OpenFailed,
         [](const Sandbox& s) { return WriteDeep(s, 5000); }},
        {"a folder named .odt", Outcome::OpenFailed,
         [](const Sandbox& s) {
             // A folder, not a file, with the document extension.
             const std::string path = s.documents() + "folder.odt";
             ::mkdir(path.c_str(), S_IRWXU);
             return path;
         }},
        // Nobody ever writes into it: reading it would wait for ever.
        {"a pipe named .odt", Outcome::OpenFailed,
         [](const Sandbox& s) {
             // A named pipe with the document extension.
             const std::string path = s.documents() + "pipe.odt";
             ::mkfifo(path.c_str(), S_IRWXU);
             return path;
         }},
    };
}

std::vector<ContentCase> ContentCases() {
    const auto table = [](const std::string& column, const std::string& row,
                          const std::string& cell) {
        // Each table case yields a builder that places the table after the chosen paragraph.
        return [=](const Sandbox&) { return ChosenContent(Table(column, row, cell)); };
    };
    return {
        {"empty", Outcome::ReadFailed, [](const Sandbox&) { return std::string(); },
         FailureReason::NotWellFormed},
        {"not well-formed", Outcome::ReadFailed,
         [](const Sandbox&) {
             const std::string content = ChosenContent();
             // Dropping the last 10 characters loses the closing tag of the root element.
             return content.substr(0, content.size() - 10);
         },
         FailureReason::NotWellFormed},
        {"UTF-16", Outcome::Page,
         [](const Sandbox&) {
             std::string content = ChosenContent("<text:p>ünïcødé 中文</text:p>");
             // The declaration must name UTF-16 before the whole text, non-ASCII paragraph
             // included, is re-encoded by Utf16.
             content.replace(content.find("UTF-8"), 5, "UTF-16");
             return Utf16(content);
         }},
        {"external entity naming the secret", Outcome::Page,
         [](const Sandbox& s) {
             // An external entity with a file URL to the secret, referenced in a paragraph.
             return WithDoctype("[<!ENTITY e SYSTEM \"file://" + s.secret() + "\">]",
                                ChosenBody("<text:p>&e;</text:p>"));
         }},
        {"external entity on the loopback port", Outcome::Page,
         [](const Sandbox& s) {
             // The same entity served from the sandbox's loopback URL.
             return WithDoctype("[<!ENTITY e SYSTEM \"" + s.LoopbackUrl("entity") + "\">]",
                                ChosenBody("<text:p>&e;</text:p>"));
         }},
        {"external DTD on the loopback port", Outcome::Page,
         [](const Sandbox& s) {
             // An external DTD instead of an internal subset.
             return WithDoctype("SYSTEM \"" + s.LoopbackUrl("dtd") + "\"", ChosenBody());
         }},
        {"parameter entity naming the secret", Outcome::Page,
         [](const Sandbox& s) {
             // A parameter entity, expanded inside the subset itself, reading the secret.
             return WithDoctype("[<!ENTITY % p SYSTEM \"file://" + s.secret() + "\"> %p;]",
                                ChosenBody());
         }},
        {"billion laughs", Outcome::ReadFailed, [](const Sandbox&) { return BillionLaughs(); },
         FailureReason::EntityExpansion},
        {"quadratic entity in a heading with contents", Outcome::ReadFailed,
         [](const Sandbox&) { return QuadraticHeading(); }, FailureReason::EntityExpansion},
        {"nesting deeper than the parser allows", Outcome::ReadFailed,
         [](const Sandbox&) {
             // 300 nested sections, beyond the parser's nesting limit.
             return ContentXml(Nested("<text:section>", "</text:section>", 300));
         },
         FailureReason::TooDeep},
        // 257 levels in all: office:document-content, office:body, office:text, text:p.
        {"spans nested as deep as the parser reads", Outcome::Page,
         [](const Sandbox&) {
             // 253 spans, inside the four elements the existing comment names.
             return ChosenContent("<text:p>" + Repeated("<text:span>", 253) + "x" +
                                  Repeated("</text:span>", 253) + "</text:p>");
         }},
        {"lists nested to the parser's limit", Outcome::Page,
         [](const Sandbox&) {
             // 120 pairs make 240 nested list elements around the chosen paragraph.
             return ContentXml(
                 Nested("<text:list><text:list-item>", "</text:list-item></text:list>", 120));
         }},
        {"text:c of 1e9", Outcome::ReadFailed,
         [](const Sandbox&) {
             // A space element asking for a billion spaces.
             return ChosenContent("<text:p>a<text:s text:c=\"1000000000\"/>b</text:p>");
         },
         FailureReason::RepeatLimit},
        {"text:c of 1e400", Outcome::ReadFailed,
         [](const Sandbox&) {
             // A count written in exponent form, beyond the range of a double.
             return ChosenContent("<text:p>a<text:s text:c=\"1e400\"/>b</text:p>");
         },
         FailureReason::RepeatLimit},
        {"cells repeated 1e9 times", Outcome::ReadFailed,
         table("", "", " table:number-columns-repeated=\"1000000000\""),
         FailureReason::RepeatLimit},
        {"cells repeated 1e400 times", Outcome::ReadFailed,
         table("", "", " table:number-columns-repeated=\"1e400\""), FailureReason::RepeatLimit},
        {"columns repeated 1e9 times", Outcome::Page,
         table(" table:number-columns-repeated=\"1000000000\"", "", "")},
        {"rows repeated 1e9 times", Outcome::Page,
         table("", " table:number-rows-repeated=\"1000000000\"", "")},
        {"a 20 MB paragraph", Outcome::Page,
         [](const Sandbox&) {
             // (20 << 20) / 12 is 1,747,626 repetitions of a 12-character phrase, 20,971,512
             // characters in one paragraph.
             return ChosenContent(
                 "<text:p>" + Repeated("lorem ipsum ", (std::size_t{20} << 20) / 12) + "</text:p>");
         }},
        {"markup in text and attribute values", Outcome::Page,
         [](const Sandbox&) {
             // Quotes inside the attribute values try to close them and add event handlers; the
             // text holds escaped markup.
             return ChosenContent(
                 "<text:p text:style-name='P\" onclick=\"x'>&lt;script&gt;x()&lt;/script&gt;"
                 "<text:a xlink:href='#\" onmouseover=\"x()'>link</text:a>"
                 "<text:bookmark text:name='\"&gt;&lt;iframe src=x&gt;'/></text:p>");
         }},
        {"XHTML elements in the content", Outcome::Page,
         [](const Sandbox& s) {
             // Elements in the XHTML namespace, one of them loading a frame from the loopback URL.
             return ChosenContent(
                 "<text:p xmlns:h=\"http://www.w3.org/1999/xhtml\"><h:script>x()</h:script>"
                 "<h:iframe src=\"" +
                 s.LoopbackUrl("iframe") + "\"/></text:p>");
         }},
        // Work that a stylesheet rule multiplies: each contents walking the whole document, each
        // list looking through every list style of its name, each nested content part running
        // the note section again.
        {"4,000 contents over 400,000 empty elements", Outcome::Page,
         [](const Sandbox&) {
             // 4000 contents, each walking 400,000 page breaks, make 1.6 billion visits.
             return ChosenContent(Repeated(kContents, 4000) + "<text:p>" +
                                  Repeated("<text:soft-page-break/>", 400000) + "</text:p>");
         }},
        {"30,000 list styles of one name for 3,000 lists", Outcome::Page,
         [](const Sandbox&) {
             // 30,000 list styles all named "L", each with a numbered and a bulleted level, for
             // 3000 lists of that style.
             return ContentXml(
                 ChosenBody(Repeated("<text:list text:style-name=\"L\"><text:list-item><text:p>i"
                                     "</text:p></text:list-item></text:list>",
                                     3000)),
                 Repeated("<text:list-style style:name=\"L\"><text:list-level-style-number "
                          "text:level=\"1\"/><text:list-level-style-bullet text:level=\"2\"/>"
                          "</text:list-style>",
                          30000));
         }},
        // Numbering that goes on from list to list is worked out once for the whole document.
        {"4,000 lists, each continuing the one before", Outcome::Page,
         [](const Sandbox&) {
             std::string lists;
             for (int i = 0; i < 4000; ++i) {
                 // Even lists continue the numbering; odd ones name the list before, so i - 1 is
                 // never negative there.
                 lists +=
                     "<text:list text:style-name=\"L\" xml:id=\"l" + std::to_string(i) +
                     (i % 2 == 0 ? "\" text:continue-numbering=\"true\""
                                 : "\" text:continue-list=\"l" + std::to_string(i - 1) + "\"") +
                     "><text:list-item><text:p>i</text:p></text:list-item></text:list>";
             }
             return ContentXml(ChosenBody(lists), kNumberedListStyle);
         }},
        // Numbering that looked back over the lists before cost their number squared: these were
        // refused at the time limit.
        {"20,000 lists, each continuing the one before by name", Outcome::Page,
         [](const Sandbox&) { return ContinuedLists(20000, true); }},
        {"30,000 lists, each continuing the numbering of the one before", Outcome::Page,
         [](const Sandbox&) { return ContinuedLists(30000, false); }},
        {"a list of 10,000 items, every other one holding only a list", Outcome::Page,
         [](const Sandbox&) {
             std::string items;
             for (int i = 0; i < 10000; ++i) {
                 // Even items hold only a nested list of one item; odd items hold a paragraph.
                 items += i % 2 == 0 ? "<text:list-item><text:list>" + kItem +
                                           "</text:list>"
                                           "</text:list-item>"
                                     : kItem;
             }
             return ContentXml(
                 ChosenBody("<text:list text:style-name=\"L\">" + items + "</text:list>"),
                 kNumberedListStyle);
         }},
        // An xml:id that is no name, or one given twice, makes a document invalid, not
        // ill-formed.
        {"lists with malformed and repeated xml:ids", Outcome::Page,
         [](const Sandbox&) {
             const auto list = [](const std::string& attributes) {
                 return "<text:list text:style-name=\"L\" " + attributes +
                        "><text:list-item><text:p>i</text:p></text:list-item></text:list>";
             };
             // Two lists share one id, and two more continue a repeated id and an id that is no
             // name.
             return ContentXml(
                 ChosenBody(list("xml:id=\"1 2\"") + list("xml:id=\"twice\"") +
                            list("xml:id=\"twice\"") + list("text:continue-list=\"twice\"") +
                            list("text:continue-list=\"1 2\"")),
                 kNumberedListStyle);
         }},
        {"2,000 content parts in a paragraph with 2,000 notes", Outcome::Page,
         [](const Sandbox&) {
             // 2000 empty document-content elements inside one paragraph, followed by 2000 notes.
             return ChosenContent(
                 "<text:p>" + Repeated("<office:document-content/>", 2000) +
                 Repeated("<text:note><text:note-citation>1</text:note-citation><text:note-body>"
                          "<text:p>n</text:p></text:note-body></text:note>",
                          2000) +
                 "</text:p>");
         }},
        // The parser compares each attribute of a tag with every other one, uninterruptibly.
        {"a tag with 100,000 attributes", Outcome::ReadFailed,
         [](const Sandbox&) {
             return ChosenContent("<text:p" + Attributes(100000) + ">x</text:p>");
         },
         FailureReason::TooManyAttributes},
        {"a tag with 100,000 attributes holding >", Outcome::ReadFailed,
         [](const Sandbox&) {
             // Spaces around "=" and a ">" inside each value, which XML allows in attribute
             // values.
             return ChosenContent("<text:p" + Attributes(100000, " = '>'") + ">x</text:p>");
         },
         FailureReason::TooManyAttributes},
        {"100,000 declared attribute defaults", Outcome::ReadFailed,
         [](const Sandbox&) {
             // The declaration gives text:p 100,000 defaulted attributes, so the plain paragraph
             // gains them when it is parsed.
             return WithDoctype("[<!ATTLIST text:p" + Attributes(100000, " CDATA \"\"") + ">]",
                                ChosenBody());
         },
         FailureReason::TooManyAttributes},
        {"an entity holding a tag of 100,000 attributes", Outcome::ReadFailed,
         [](const Sandbox&) {
             // &#60;, &#34; and &#62; are character references for <, " and >, so the tag only
             // appears once the entity is expanded.
             return WithDoctype(
                 "[<!ENTITY e \"&#60;text:span" + Attributes(100000, "=&#34;&#34;") + "/&#62;\">]",
                 ChosenBody("<text:p>&e;</text:p>"));
         },
         FailureReason::TooManyAttributes},
        // A small package whose page would be enormous.
        {"100 contents over a 20 MB heading", Outcome::ReadFailed,
         [](const Sandbox&) { return ContentsOverHeading(100, std::string(20 << 20, 'h')); },
         FailureReason::MemoryBudget},
        {"60 contents over a heading of 1,000,000 escaped characters", Outcome::ReadFailed,
         [](const Sandbox&) { return ContentsOverHeading(60, Repeated("&amp;", 1000000)); },
         FailureReason::PageTooLarge},
        // Levels that are no whole number made elements HTML does not know (h0, hx, h-5) or the
        // page's frame (head, html) in the body, which stood outside the view's groups of blocks.
        {"headings at levels that are no whole numbers, among 10,000 paragraphs", Outcome::Page,
         [](const Sandbox&) {
             std::string body;
             for (const char* level :
                  {"x", "2.0", "-5", "0", "NaN", "tml", "ead", "r", "1e3", ""}) {
                 // Ten headings, each followed by 1000 paragraphs, make the 10,000 paragraphs.
                 body += std::string("<text:h text:outline-level=\"") + level + "\">h</text:h>" +
                         Repeated("<text:p>p</text:p>", 1000);
             }
             return ChosenContent(body);
         }},
        {"frame sizes that lay an invisible link over the view", Outcome::Page,
         [](const Sandbox&) {
             // The width and height carry CSS that would stretch a transparent link over the whole
             // view.
             return ChosenContent(
                 "<text:p><draw:frame svg:width=\"100vw; position: fixed; left: 0; top: -1000px; "
                 "z-index: 99; opacity: 0; font-size: 1000px\" svg:height=\"100vh\"><draw:text-box>"
                 "<text:p><text:a xlink:href=\"#covered\">x</text:a></text:p>"
                 "</draw:text-box></draw:frame></text:p>");
         }},
    };
}

std::vector<ContentCase> ViewCases() {
    // Wraps a builder of extra markup into content after the chosen paragraph.
    const auto page = [](auto more) {
        return [more](const Sandbox& s) { return ChosenContent(more(s)); };
    };
    const auto link = [](const std::string& href) {
        // One paragraph holding a link to `href`.
        return "<text:p><text:a xlink:href=\"" + href + "\">a link to click</text:a></text:p>";
    };
    // Splitting kScriptRanText with "'+'" at position 8 keeps its whole text out of the page, so
    // it only appears if the script runs and joins the two halves; the text must be at least 8
    // characters long.
    const std::string script = std::string("document.body.innerHTML='") +
                               std::string(kScriptRanText).insert(8, "'+'") + "'";
    return {
        {"javascript: link", Outcome::Page, page([=](const Sandbox& s) {
             // The link runs the script and then fetches the loopback URL, so either effect would
             // show that it ran.
             return link("javascript:" + script + ";fetch('" + s.LoopbackUrl("script") + "')");
         })},
        {"data: link with a script", Outcome::Page, page([=](const Sandbox&) {
             // The markup is escaped in XML, so the attribute value itself holds the script tags.
             return link("data:text/html,&lt;script&gt;" + script + "&lt;/script&gt;");
         })},
        {"link to a local file outside the workspace", Outcome::Page,
         page([=](const Sandbox& s) { return link("file://" + s.secret()); })},
        {"image from the loopback port", Outcome::Page,
         page([](const Sandbox& s) { return Frame("2cm", s.LoopbackUrl("image.png")); })},
        {"image from a local file outside the workspace", Outcome::Page,
         page([](const Sandbox& s) { return Frame("2cm", s.secret()); })},
        {"image from an endless device", Outcome::Page,
         page([](const Sandbox&) { return Frame("2cm", "/dev/zero"); })},
        {"frame size that fetches from the loopback port", Outcome::Page,
         page([](const Sandbox& s) {
             // The size carries CSS that loads a background from the loopback URL; the frame has
             // no image of its own.
             return Frame("2cm; background-image: url(" + s.LoopbackUrl("style") + ")", "");
         })},
        {"frame size that reads a local file outside the workspace", Outcome::Page,
         page([](const Sandbox& s) {
             // The same CSS, aimed at the secret file through a file URL.
             return Frame("2cm; background-image: url(file://" + s.secret() + ")", "");
         })},
        // The view turns these into a blank page of its own, unless the click is stopped.
        {"about: link", Outcome::Page, page([=](const Sandbox&) { return link("about:version"); })},
        {"protocol-relative link", Outcome::Page,
         page([=](const Sandbox&) { return link("//example.invalid/path"); })},
    };
}

}  // namespace hostile
