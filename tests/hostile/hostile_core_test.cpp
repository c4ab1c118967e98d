// The hostile documents through the core alone, so that the sanitizer build runs them too: each
// content part converted on its own, and each document opened by the core's Open, the window's
// own sequence, its workspace deleted after.

#include <algorithm>
#include <cctype>
#include <chrono>
#include <filesystem>
#include <optional>
#include <ostream>
#include <regex>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include "folivant/conversion.h"
#include "folivant/failure.h"
#include "folivant/open_document.h"
#include "folivant/stylesheet.h"
#include "folivant/workspace.h"
#include "hostile_cases.h"

namespace hostile {

void PrintTo(Outcome outcome, std::ostream* out) {
    *out << (outcome == Outcome::Page         ? "the page"
             : outcome == Outcome::OpenFailed ? "Failed to open"
                                              : "Failed to read");
}
void PrintTo(const DocumentCase& hostileCase, std::ostream* out) {
    *out << hostileCase.name;
}
void PrintTo(const ContentCase& hostileCase, std::ostream* out) {
    *out << hostileCase.name;
}

namespace {

using testing_files::ScopedTmpdir;

const std::string kProgramFolder = std::string(FOLIVANT_TEST_BIN_DIR) + "/";

// File > "Open..." after the dialog, through the core's Open as the window runs it, recording what
// the window would show.
class RecordingHost : public folivant::OpenHost {
public:
    void CloseDocument() override {}
    void NameDocument(const folivant::OpenedDocument& opened) override { document = opened; }
    void ShowBusy(bool) override {}
    void ShowError(const std::string& message) override { messages.push_back(message); }
    void ShowPage() override {}
    void ConversionFailed(const std::exception& failure) override {
        conversionFailure = failure.what();
    }

    Outcome Open(const std::string& documentPath) {
        folivant::OpenDocument(*this, kProgramFolder, documentPath);
        if (messages.empty()) {
            return Outcome::Page;
        }
        return conversionFailure ? Outcome::ReadFailed : Outcome::OpenFailed;
    }

    folivant::OpenedDocument document;
    std::vector<std::string> messages;
    std::optional<std::string> conversionFailure;
};

void ExpectShowsOnlyTheDocument(const std::string& page) {
    EXPECT_NE(page.find(kChosenText), std::string::npos);
    EXPECT_EQ(page.find(kSecretText), std::string::npos);
}

class HostileDocument : public ::testing::TestWithParam<DocumentCase> {};

TEST_P(HostileDocument, EndsAsExpectedAndIntrudesNowhere) {
    Sandbox sandbox;
    const std::string document = GetParam().write(sandbox);
    const ScopedTmpdir temp(sandbox.temp());
    sandbox.Settle();

    RecordingHost host;
    const ChangeBetweenArchiverRuns change(GetParam(), sandbox, document);
    const Outcome outcome = WithinLimit(GetParam().name, [&] { return host.Open(document); });
    EXPECT_EQ(outcome, GetParam().expected) << (host.messages.empty() ? "" : host.messages[0]);
    EXPECT_LE(host.messages.size(), 1u);
    const std::string& workFolder = host.document.workFolder;
    ASSERT_FALSE(workFolder.empty());
    if (outcome == Outcome::Page) {
        ExpectShowsOnlyTheDocument(testing_files::ReadFile(host.document.PagePath()));
    }
    EXPECT_EQ(sandbox.Intrusions(workFolder), "");
    EXPECT_TRUE(folivant::DeleteFolder(workFolder));
    EXPECT_EQ(sandbox.Intrusions(), "");
}

// An attribute value as the page's reader sees it: references resolved, without the tabs and
// line breaks that browsers drop from addresses, and in lower case.
std::string AsRead(std::string value) {
    for (const auto& [reference, character] : {std::pair<std::string, std::string>{"&#9;", ""},
                                               {"&#10;", ""},
                                               {"&#13;", ""},
                                               {"&quot;", "\""},
                                               {"&lt;", "<"},
                                               {"&gt;", ">"},
                                               {"&amp;", "&"}}) {
        for (auto at = value.find(reference); at != std::string::npos;
             at = value.find(reference, at)) {
            value.replace(at, reference.size(), character);
        }
    }
    value.erase(0, value.find_first_not_of(' '));
    std::replace(value.begin(), value.end(), '\\', '/');
    std::transform(value.begin(), value.end(), value.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return value;
}

// The scheme-like start of an address: what comes before a ":" that no "/", "?" or "#" precedes.
std::string SchemeOf(const std::string& address) {
    const auto colon = address.find(':');
    return colon == std::string::npos || address.find_first_of("/?#") < colon
               ? std::string()
               : address.substr(0, colon);
}

// The page may be saved and opened in a browser: no link may run a script or open a local file,
// no picture or style may be fetched from elsewhere, no style may place or hide anything.
std::string UnsafeMarkup(const std::string& page) {
    static const std::regex declarations(
        R"re((\s*(border: 1px solid #888|width: [-0-9.]+(cm|mm|in|pt|pc|px|em|%)|height: [-0-9.]+(cm|mm|in|pt|pc|px|em|%)|display: block|font-size: 0px|list-style-type: none);?)*\s*)re");
    std::string found;
    for (const std::string name : {"href", "src", "style"}) {
        const std::string start = " " + name + "=\"";
        for (auto at = page.find(start); at != std::string::npos; at = page.find(start, at + 1)) {
            const auto from = at + start.size();
            const std::string written = page.substr(from, page.find('"', from) - from);
            const std::string value = AsRead(written);
            const std::string scheme = SchemeOf(value);
            const bool safe = name == "style"  ? std::regex_match(written, declarations)
                              : name == "href" ? value.rfind("//", 0) != 0 &&
                                                     (scheme.empty() || scheme == "http" ||
                                                      scheme == "https" || scheme == "mailto")
                                               : value.rfind("//", 0) != 0 && scheme.empty();
            if (!safe) {
                found += start + written + "\"\n";
            }
        }
    }
    return found;
}

// The names of the page's elements that the stylesheet does not make. It makes only elements
// that HTML knows in a body: an unknown one (h0, hx) or one of the page's frame (head, html)
// would stand outside the view's groups of blocks.
std::string ElementsNotMade(const std::string& page) {
    static const std::set<std::string> made = {
        "a",   "body",  "br",    "col", "colgroup", "div",  "h1", "h2", "h3",
        "h4",  "h5",    "h6",    "img", "li",       "meta", "ol", "p",  "span",
        "sup", "table", "tbody", "td",  "thead",    "tr",   "ul"};
    std::set<std::string> found;
    for (auto at = page.find('<'); at != std::string::npos; at = page.find('<', at + 1)) {
        const auto end = page.find_first_of(" \t\n/>", at + 1);
        const std::string name = page.substr(at + 1, end - at - 1);
        if (!name.empty() && std::isalpha(static_cast<unsigned char>(name[0])) &&
            made.count(name) == 0) {
            found.insert(name);
        }
    }
    std::string names;
    for (const std::string& name : found) {
        names += name + " ";
    }
    return names;
}

class HostileContent : public ::testing::TestWithParam<ContentCase> {};

TEST_P(HostileContent, ConvertsOrFailsForItsReasonAndReadsNothingElse) {
    Sandbox sandbox;
    const std::string content = GetParam().content(sandbox);
    const std::string stylesheet = folivant::LoadStylesheet();
    sandbox.Settle();

    // Each case ends for its own reason. The processor time limit decides only the cases that
    // pin it: in a slow build (the sanitizers' doubles the time of the largest cases) or on a busy
    // machine it could otherwise come before the limit a case is about. The converting thread's
    // processor time never runs ahead of the clock, so the deadline below comes first.
    folivant::ConversionLimits limits;
    if (GetParam().reason != folivant::FailureReason::TimeLimit) {
        limits.time = kOpenLimit;
    }
    std::optional<folivant::FailureReason> reason;
    const auto result = WithinLimit(GetParam().name, [&]() -> std::optional<std::string> {
        try {
            return folivant::ConvertContent(content, stylesheet, limits);
        } catch (const folivant::Failure& failure) {
            reason = failure.reason();
            return std::nullopt;
        }
    });
    EXPECT_EQ(result ? Outcome::Page : Outcome::ReadFailed, GetParam().expected);
    if (result) {
        ExpectShowsOnlyTheDocument(*result);
        EXPECT_EQ(UnsafeMarkup(*result), "");
        EXPECT_EQ(ElementsNotMade(*result), "");
    } else {
        EXPECT_STREQ(folivant::NameOf(reason.value()), folivant::NameOf(GetParam().reason));
    }
    EXPECT_EQ(sandbox.Intrusions(), "");
}

// The tests above are only as good as the sandbox's eyes.
TEST(Sandbox, SeesEveryKindOfIntrusion) {
    Sandbox sandbox;
    sandbox.Settle();
    EXPECT_EQ(sandbox.Intrusions(), "");

    testing_files::WriteFile(sandbox.documents() + "planted", "x");
    testing_files::ReadFile(sandbox.secret());
    const std::string escaped = std::filesystem::current_path() / sandbox.EscapeName();
    testing_files::WriteFile(escaped, "x");
    const int client = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<std::uint16_t>(sandbox.port()));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(::connect(client, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);

    const std::string found = sandbox.Intrusions();
    ::close(client);
    std::filesystem::remove(escaped);
    for (const char* intrusion : {"added documents/planted (file", "the secret file was opened",
                                  "1 connection(s) to 127.0.0.1", "an entry escaped to"}) {
        EXPECT_NE(found.find(intrusion), std::string::npos) << intrusion << " in\n" << found;
    }
}

// GoogleTest wants names of letters, digits and underscores.
template <typename Case>
std::string CaseName(const ::testing::TestParamInfo<Case>& info) {
    std::string name = info.param.name;
    for (char& c : name) {
        if (!std::isalnum(static_cast<unsigned char>(c))) {
            c = '_';
        }
    }
    return name;
}

INSTANTIATE_TEST_SUITE_P(Archive, HostileDocument, ::testing::ValuesIn(ArchiveCases()),
                         CaseName<DocumentCase>);
INSTANTIATE_TEST_SUITE_P(Path, HostileDocument, ::testing::ValuesIn(PathCases()),
                         CaseName<DocumentCase>);
INSTANTIATE_TEST_SUITE_P(Content, HostileContent, ::testing::ValuesIn(ContentCases()),
                         CaseName<ContentCase>);
INSTANTIATE_TEST_SUITE_P(View, HostileContent, ::testing::ValuesIn(ViewCases()),
                         CaseName<ContentCase>);

}  // namespace
}  // namespace hostile
