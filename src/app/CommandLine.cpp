/*
 * Splits the command line into the program's own arguments, those after its name and before
 * --webEngineArgs, and reads them two ways. InformationAsked and PrintInformation answer --help or
 * --version on standard output. DocumentArgument turns the first argument that is not an option
 * into a full, normalised path, taking a file: address to its local file.
 */
#include "CommandLine.h"

#include <cstdio>
#include <filesystem>
#include <system_error>
#include <vector>

#include <strings.h>

#include <QRegularExpression>
#include <QUrl>

#include "AppInfo.h"
#include "LocalPaths.h"

namespace {

constexpr const char* kUsage =
    "Usage: folivant [DOCUMENT]\n"
    "Shows an OpenDocument Text (.odt) document: DOCUMENT, a path or a file:// address, or the\n"
    "one opened from the File menu.\n"
    "\n"
    "  --help     show this text and exit\n"
    "  --version  show the version and exit\n";

// The arguments after the program's name and before the web engine's.
std::vector<std::string> OwnArguments(int argc, char** argv) {
    QStringList all;
    for (int i = 0; i < argc; ++i) {
        // Decoded only to find the marker; the arguments returned are the raw argv bytes, so a
        // path keeps the file system's encoding.
        all << QString::fromLocal8Bit(argv[i]);
    }
    const qsizetype marker = EngineArgumentsMarker(all);
    const int end = marker < 0 ? argc : static_cast<int>(marker);
    // std::min keeps the range empty when the marker is at index 0 or argc is 0. For [prog, a.odt,
    // --webEngineArgs, x] the marker is 2 and the result is [a.odt].
    return std::vector<std::string>(argv + std::min(1, end), argv + end);
}

// `path` from the current folder, without "." and ".." steps; as it is when there is no current
// folder, so that Open says it cannot open it.
std::string FullPath(const std::string& path) {
    std::error_code failure;
    const std::filesystem::path full = std::filesystem::absolute(path, failure);
    // Lexical only: links are not resolved, so "/d/../e/./a.odt" becomes "/e/a.odt".
    return failure ? path : full.lexically_normal().string();
}

std::string DocumentPath(const std::string& argument) {
    if (argument.size() > 5 && strncasecmp(argument.c_str(), "file:", 5) == 0) {
        if (const auto local =
                LocalFilePath(QUrl::fromEncoded(QByteArray::fromStdString(argument)))) {
            return FullPath(*local);
        }
    }
    return FullPath(argument);
}

}  // namespace

std::optional<InformationRequest> InformationAsked(int argc, char** argv) {
    for (const std::string& argument : OwnArguments(argc, argv)) {
        if (argument == "--help") {
            return InformationRequest::Help;
        }
        if (argument == "--version") {
            return InformationRequest::Version;
        }
    }
    return std::nullopt;
}

int PrintInformation(InformationRequest request) {
    if (request == InformationRequest::Help) {
        std::fputs(kUsage, stdout);
    } else {
        std::fputs("Folivant " FOLIVANT_VERSION "\n", stdout);
    }
    // A failed flush or write, such as to a closed stdout, gives exit code 1.
    return std::fflush(stdout) == 0 && std::ferror(stdout) == 0 ? 0 : 1;
}

std::optional<std::string> DocumentArgument(int argc, char** argv) {
    for (const std::string& argument : OwnArguments(argc, argv)) {
        // A lone "-" counts as an option and is skipped.
        if (!argument.empty() && argument.front() != '-') {
            return DocumentPath(argument);
        }
    }
    return std::nullopt;
}

qsizetype EngineArgumentsMarker(const QStringList& arguments) {
    // The whole argument must match, in any case: "--WEBENGINEARGS" matches, but
    // "--webEngineArgs=1" does not.
    return arguments.indexOf(QRegularExpression(QStringLiteral("--webEngineArgs"),
                                                QRegularExpression::CaseInsensitiveOption));
}
