// The hostile documents through the core alone, so that the sanitizer build runs them too: each
// content part converted on its own, and each document opened by the core's Open, the window's
// own sequence, its workspace deleted after.

#include <cctype>
#include <filesystem>
#include <optional>
#include <ostream>
#include <string>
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

const std::string kProgramFolder = std::string(FOLIVANT_TEST_BIN_DIR) + "/";

// File > "Open..." after the dialog, through the core's Open as the window runs it, recording what
// the window would show.
class RecordingHost : public folivant::OpenHost {
public:
    bool CheckTools() override { return folivant::CheckTools(kProgramFolder, *this); }
    void CloseDocument() override {}
    void NameDocument(const folivant::OpenedDocument& opened) override { document = opened; }
    void ShowBusy(bool) override {}
    bool ExtractDocument() override {
        return folivant::ExtractDocument(kProgramFolder, document, *this);
    }
    bool ConvertDocument() override { return folivant::ConvertDocument(document, *this); }
    void ShowError(const std::string& message) override { messages.push_back(message); }
    void ConversionFailed(const std::exception& failure) override {
        conversionFailure = failure.what();
    }

    Outcome Open(const std::string& documentPath) {
        folivant::OpenDocument(*this, documentPath);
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

class HostileContent : public ::testing::TestWithParam<ContentCase> {};

TEST_P(HostileContent, ConvertsOrFailsAndReadsNothingElse) {
    Sandbox sandbox;
    const std::string content = GetParam().content(sandbox);
    const std::string stylesheet = folivant::LoadStylesheet();
    sandbox.Settle();

    const auto result = WithinLimit(GetParam().name, [&]() -> std::optional<std::string> {
        try {
            return folivant::ConvertContent(content, stylesheet);
        } catch (const folivant::Failure&) {
            return std::nullopt;
        }
    });
    EXPECT_EQ(result ? Outcome::Page : Outcome::ReadFailed, GetParam().expected);
    if (result) {
        ExpectShowsOnlyTheDocument(*result);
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
