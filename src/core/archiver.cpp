#include "folivant/archiver.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <optional>
#include <vector>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include "folivant/archiver_probe.h"
#include "folivant/files.h"
#include "folivant/workspace.h"

extern char** environ;

namespace folivant {
namespace {

using Clock = std::chrono::steady_clock;

// How often, at the most, the archiver's output is measured; a measurement that takes long makes
// the pauses longer, so that measuring takes at most a fifth of the time.
constexpr auto kMeasureInterval = std::chrono::milliseconds(50);

std::vector<std::string> ArchiverArguments(const std::string& program,
                                           const std::string& documentPath) {
    return {
        program,
        "x",      // extract with full paths
        "-y",     // assume yes for every query
        "-tzip",  // an .odt is a ZIP package; a tar or gzip under that name must fail
        "-spd",   // the document path is a name, never a wildcard pattern
        "-p-",    // a wrong password makes an encrypted entry fail instead of prompting
        "-o.",    // the working folder, the workspace: the archiver rewrites "*" in a named one
        "--",     // whatever the path begins with, it is not a switch
        documentPath,
    };
}

class SpawnActions {
public:
    SpawnActions() { ::posix_spawn_file_actions_init(&actions_); }
    ~SpawnActions() { ::posix_spawn_file_actions_destroy(&actions_); }
    SpawnActions(const SpawnActions&) = delete;
    SpawnActions& operator=(const SpawnActions&) = delete;

    // Working in the opened `folder`, standard input, output and error on /dev/null, and no other
    // descriptor inherited.
    bool isolateIn(int folder) {
        return ::posix_spawn_file_actions_addopen(&actions_, 0, "/dev/null", O_RDONLY, 0) == 0 &&
               ::posix_spawn_file_actions_addopen(&actions_, 1, "/dev/null", O_WRONLY, 0) == 0 &&
               ::posix_spawn_file_actions_adddup2(&actions_, 1, 2) == 0 &&
               ::posix_spawn_file_actions_addfchdir_np(&actions_, folder) == 0 &&
               ::posix_spawn_file_actions_addclosefrom_np(&actions_, 3) == 0;
    }
    const posix_spawn_file_actions_t* get() const { return &actions_; }

private:
    posix_spawn_file_actions_t actions_;
};

// The child's exit code once it has ended (-1 when a signal ended it); none while it runs, unless
// `wait` asks to wait for its end.
std::optional<int> ExitCode(pid_t child, bool wait) {
    int status = 0;
    pid_t ended;
    do {
        ended = ::waitpid(child, &status, wait ? 0 : WNOHANG);
    } while (ended < 0 && errno == EINTR);
    if (ended == 0) {
        return std::nullopt;
    }
    return ended == child && WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// No single file may outgrow the whole limit, should the measurements come too late; one byte
// more than the limit, so that a file stopped there still shows as too large.
void LimitFileSize(pid_t child, const FolderUsage& limit) {
    const rlimit size{limit.bytes + 1, limit.bytes + 1};
    ::prlimit(child, RLIMIT_FSIZE, &size, nullptr);
}

// Waits for the archiver to end, measuring what it has written in `workFolder` meanwhile; stops
// it once that exceeds `limit`, and then empties the folder at once.
ExtractionResult WatchArchiver(pid_t child, int workFolder, const FolderUsage& limit) {
    // Wakes the pauses when the archiver ends (glibc's own wrapper is not declared for C++).
    const UniqueFd exit(static_cast<int>(::syscall(SYS_pidfd_open, child, 0)));
    for (;;) {
        const std::optional<int> code = ExitCode(child, false);
        const auto start = Clock::now();
        if (Exceeds(MeasureFolder(workFolder, limit), limit)) {
            if (!code) {
                ::kill(child, SIGKILL);
                ExitCode(child, true);
            }
            EmptyFolder(workFolder);
            return ExtractionResult::TooLarge;
        }
        if (code) {
            return *code == 0 ? ExtractionResult::Extracted : ExtractionResult::Failed;
        }
        const auto pause = std::max<Clock::duration>(kMeasureInterval, 4 * (Clock::now() - start));
        pollfd ended{exit.get(), POLLIN, 0};
        ::poll(
            &ended, exit.valid() ? 1 : 0,
            static_cast<int>(std::chrono::duration_cast<std::chrono::milliseconds>(pause).count()));
    }
}

}  // namespace

bool CheckFileBytes(const std::string& path, const ArchiverProbe& expected) {
    std::ifstream file(path, std::ios::binary);
    std::array<char, 1024> block;
    if (!file.seekg(1024) || !file.read(block.data(), block.size())) {
        return false;
    }
    for (const auto& probe : expected) {
        if (static_cast<std::uint8_t>(block.at(probe.position)) != probe.value) {
            return false;
        }
    }
    return true;
}

bool ArchiverIntact(const std::string& programFolder) {
    return IsFile(programFolder + kArchiverLibrary) && IsFile(programFolder + kArchiverProgram) &&
           CheckFileBytes(programFolder + kArchiverProgram, kInstalledArchiverProbe);
}

ExtractionResult RunArchiver(const std::string& programFolder, const std::string& workFolder,
                             const std::string& documentPath, const FolderUsage& limit) {
    const UniqueFd folder = OpenPrivateFolder(workFolder);
    if (!folder.valid()) {
        return ExtractionResult::Failed;
    }
    // The archiver runs in the workspace, where a relative path would lead elsewhere.
    std::error_code error;
    const std::string document = std::filesystem::absolute(documentPath, error).string();
    const std::string program = std::filesystem::absolute(programFolder + kArchiverProgram, error);
    std::vector<std::string> arguments = ArchiverArguments(program, document);
    std::vector<char*> argv;
    for (auto& argument : arguments) {
        argv.push_back(argument.data());
    }
    argv.push_back(nullptr);

    SpawnActions actions;
    pid_t child = 0;
    if (!actions.isolateIn(folder.get()) ||
        ::posix_spawn(&child, program.c_str(), actions.get(), nullptr, argv.data(), environ) != 0) {
        return ExtractionResult::NotStarted;
    }
    LimitFileSize(child, limit);
    return WatchArchiver(child, folder.get(), limit);
}

}  // namespace folivant
