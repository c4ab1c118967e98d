#include "folivant/archiver.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <utility>
#include <vector>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/mman.h>
#include <sys/resource.h>
#include <sys/stat.h>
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

// The listing's technical form gives each property of an entry a line of its own.
constexpr std::string_view kEncryptedEntry = "\nEncrypted = +";
constexpr std::string_view kListedEntry = "\nPath = ";

// Where each archiver run finds the package: the copy, inherited under this number and named
// by its place in /proc. That name leads to the open file alone, so the archiver cannot reach
// anything beside the document either (the other parts of a split archive, say).
constexpr int kPackageFd = 3;

std::function<void()>& BetweenRuns() {
    static std::function<void()> step;
    return step;
}

// `command` and its switches, then the switches that hold for every run, then the package.
std::vector<std::string> ArchiverArguments(const std::string& program,
                                           std::vector<std::string> command) {
    command.insert(command.begin(), program);
    for (const char* common : {
             "-tzip",  // an .odt is a ZIP package; a tar or gzip under that name must fail
             "-spd",   // the package's path is a name, never a wildcard pattern
             "-p-",    // a wrong password makes an encrypted entry fail instead of prompting
             "--",     // whatever the path begins with, it is not a switch
         }) {
        command.emplace_back(common);
    }
    command.push_back("/proc/self/fd/" + std::to_string(kPackageFd));
    return command;
}

std::vector<std::string> ExtractionArguments(const std::string& program) {
    return ArchiverArguments(program,
                             {
                                 "x",    // extract with full paths
                                 "-y",   // assume yes for every query
                                 "-o.",  // the working folder, the workspace: the archiver
                                         // rewrites "*" in a named one
                             });
}

std::vector<std::string> ListingArguments(const std::string& program) {
    return ArchiverArguments(program, {"l", "-slt"});
}

class SpawnActions {
public:
    SpawnActions() { ::posix_spawn_file_actions_init(&actions_); }
    ~SpawnActions() { ::posix_spawn_file_actions_destroy(&actions_); }
    SpawnActions(const SpawnActions&) = delete;
    SpawnActions& operator=(const SpawnActions&) = delete;

    // Working in the opened `folder`, standard output on `output` (on /dev/null when it is
    // negative), standard input and error on /dev/null, the `package` as kPackageFd, and no
    // other descriptor inherited.
    bool isolateIn(int folder, int output, int package) {
        return ::posix_spawn_file_actions_addopen(&actions_, 0, "/dev/null", O_RDONLY, 0) == 0 &&
               (output >= 0 ? ::posix_spawn_file_actions_adddup2(&actions_, output, 1)
                            : ::posix_spawn_file_actions_addopen(&actions_, 1, "/dev/null",
                                                                 O_WRONLY, 0)) == 0 &&
               ::posix_spawn_file_actions_addopen(&actions_, 2, "/dev/null", O_WRONLY, 0) == 0 &&
               ::posix_spawn_file_actions_addfchdir_np(&actions_, folder) == 0 &&
               // Last, since it may stand where `folder` or `output` did.
               ::posix_spawn_file_actions_adddup2(&actions_, package, kPackageFd) == 0 &&
               ::posix_spawn_file_actions_addclosefrom_np(&actions_, kPackageFd + 1) == 0;
    }
    const posix_spawn_file_actions_t* get() const { return &actions_; }

private:
    posix_spawn_file_actions_t actions_;
};

// How an archiver run ended.
struct Ending {
    int code;    // its exit code; -1 when a signal ended it
    int signal;  // the signal that ended it, or 0
    std::chrono::microseconds processorTime;
};

std::chrono::microseconds Duration(const timeval& time) {
    return std::chrono::seconds(time.tv_sec) + std::chrono::microseconds(time.tv_usec);
}

// How the child ended, once it has; nothing while it runs, unless `wait` asks to wait for its end.
std::optional<Ending> Ended(pid_t child, bool wait) {
    int status = 0;
    rusage usage{};
    pid_t ended;
    do {
        ended = ::wait4(child, &status, wait ? 0 : WNOHANG, &usage);
    } while (ended < 0 && errno == EINTR);
    if (ended == 0) {
        return std::nullopt;
    }
    const bool exited = ended == child && WIFEXITED(status);
    const bool signalled = ended == child && WIFSIGNALED(status);
    return Ending{exited ? WEXITSTATUS(status) : -1, signalled ? WTERMSIG(status) : 0,
                  Duration(usage.ru_utime) + Duration(usage.ru_stime)};
}

// The system ends a run at its processor time with SIGKILL. The usage it reports then comes
// close to the limit without always reaching it: the limit is checked against a count by clock
// ticks, which can run a little ahead.
ExtractionResult ResultOf(const Ending& ending, std::chrono::seconds processorTime) {
    if (ending.code == 0) {
        return ExtractionResult::Extracted;
    }
    return ending.signal == SIGKILL && ending.processorTime * 10 >= processorTime * 9
               ? ExtractionResult::TimeLimit
               : ExtractionResult::Failed;
}

// What the system holds a run to itself. Its processor time, soft and hard limit alike, so that
// the system ends it at once with SIGKILL, which no program can hold off; and no single file
// larger than the whole package limit, should the measurements come too late (one byte more, so
// that a file stopped there still shows as too large).
void Confine(pid_t child, const ArchiverLimits& limits) {
    const auto seconds = static_cast<rlim_t>(limits.processorTime.count());
    const rlimit time{seconds, seconds};
    ::prlimit(child, RLIMIT_CPU, &time, nullptr);
    const rlimit size{limits.unpacked.bytes + 1, limits.unpacked.bytes + 1};
    ::prlimit(child, RLIMIT_FSIZE, &size, nullptr);
}

// Waits for the archiver to end, measuring what it has written in `workFolder` meanwhile; stops
// it once that exceeds the limit, and then empties the folder at once, as after a run that
// reached its processor time.
ExtractionResult WatchArchiver(pid_t child, int workFolder, const ArchiverLimits& limits) {
    // Wakes the pauses when the archiver ends (glibc's own wrapper is not declared for C++).
    const UniqueFd exit(static_cast<int>(::syscall(SYS_pidfd_open, child, 0)));
    for (;;) {
        const std::optional<Ending> ended = Ended(child, false);
        const auto start = Clock::now();
        if (Exceeds(MeasureFolder(workFolder, limits.unpacked), limits.unpacked)) {
            if (!ended) {
                ::kill(child, SIGKILL);
                Ended(child, true);
            }
            EmptyFolder(workFolder);
            return ExtractionResult::TooLarge;
        }
        if (ended) {
            const ExtractionResult result = ResultOf(*ended, limits.processorTime);
            if (result == ExtractionResult::TimeLimit) {
                EmptyFolder(workFolder);
            }
            return result;
        }
        const auto pause = std::max<Clock::duration>(kMeasureInterval, 4 * (Clock::now() - start));
        pollfd exited{exit.get(), POLLIN, 0};
        ::poll(
            &exited, exit.valid() ? 1 : 0,
            static_cast<int>(std::chrono::duration_cast<std::chrono::milliseconds>(pause).count()));
    }
}

// Starts `program` with `arguments` as SpawnActions::isolateIn sets it up, held to `limits`;
// nothing when it cannot be started.
std::optional<pid_t> StartArchiver(const std::string& program, std::vector<std::string> arguments,
                                   int folder, int output, int package,
                                   const ArchiverLimits& limits) {
    std::vector<char*> argv;
    for (auto& argument : arguments) {
        argv.push_back(argument.data());
    }
    argv.push_back(nullptr);
    SpawnActions actions;
    pid_t child = 0;
    if (!actions.isolateIn(folder, output, package) ||
        ::posix_spawn(&child, program.c_str(), actions.get(), nullptr, argv.data(), environ) != 0) {
        return std::nullopt;
    }
    Confine(child, limits);
    return child;
}

// Counts the occurrences of a marker in text that comes in pieces.
class MarkerCount {
public:
    explicit MarkerCount(std::string_view marker) : marker_(marker) {}

    std::uint64_t Add(std::string_view piece) {
        tail_.append(piece);
        for (std::size_t at = tail_.find(marker_); at != std::string::npos;
             at = tail_.find(marker_, at + marker_.size())) {
            ++count_;
        }
        tail_.erase(0, tail_.size() - std::min(tail_.size(), marker_.size() - 1));
        return count_;
    }

private:
    std::string_view marker_;
    std::string tail_;
    std::uint64_t count_ = 0;
};

// Reads the archiver's listing from `listing` until it ends, or until it shows an encrypted
// entry or more entries than `limit` allows: Encrypted or TooLarge then.
ExtractionResult ReadListing(int listing, const FolderUsage& limit) {
    MarkerCount encrypted(kEncryptedEntry);
    MarkerCount entries(kListedEntry);
    char buffer[1 << 16];
    for (;;) {
        const ssize_t got = ::read(listing, buffer, sizeof buffer);
        if (got < 0 && errno == EINTR) {
            continue;
        }
        if (got <= 0) {
            return ExtractionResult::Extracted;
        }
        const std::string_view piece(buffer, static_cast<std::size_t>(got));
        if (encrypted.Add(piece) > 0) {
            return ExtractionResult::Encrypted;
        }
        // The first path the listing names is the package's own.
        if (entries.Add(piece) > limit.entries + 1) {
            return ExtractionResult::TooLarge;
        }
    }
}

// Decrypting an entry costs the archiver a key derivation each, however little it holds, and
// writes nothing that the limits would see; no document encrypts its entries so. And a package
// whose directory lists more entries than the workspace may hold would keep the archiver busy
// for a long while before the limits see it. The listing reads only the package's directory.
ExtractionResult CheckListing(const std::string& program, int folder, int package,
                              const ArchiverLimits& limits) {
    int ends[2];
    if (::pipe2(ends, O_CLOEXEC) != 0) {
        return ExtractionResult::NotStarted;
    }
    const UniqueFd listing(ends[0]);
    UniqueFd output(ends[1]);
    const auto child =
        StartArchiver(program, ListingArguments(program), folder, output.get(), package, limits);
    output.close();
    if (!child) {
        return ExtractionResult::NotStarted;
    }
    const ExtractionResult refused = ReadListing(listing.get(), limits.unpacked);
    if (refused != ExtractionResult::Extracted) {
        ::kill(*child, SIGKILL);
    }
    const std::optional<Ending> ended = Ended(*child, true);
    if (refused != ExtractionResult::Extracted) {
        return refused;
    }
    return ResultOf(*ended, limits.processorTime);
}

// Writes all of `bytes` to `file`; false on a failure.
bool WriteAll(int file, const char* bytes, std::size_t size) {
    while (size > 0) {
        const ssize_t written = ::write(file, bytes, size);
        if (written < 0 && errno == EINTR) {
            continue;
        }
        if (written <= 0) {
            return false;
        }
        bytes += written;
        size -= static_cast<std::size_t>(written);
    }
    return true;
}

// Copies what `from` holds into `to`; more than `maxBytes` is TooLarge, and Extracted means
// that all of it was copied.
ExtractionResult CopyBytes(int from, int to, std::uint64_t maxBytes) {
    std::vector<char> buffer(std::size_t{1} << 20);
    std::uint64_t total = 0;
    for (;;) {
        const ssize_t got = ::read(from, buffer.data(), buffer.size());
        if (got < 0 && errno == EINTR) {
            continue;
        }
        if (got == 0) {
            return ExtractionResult::Extracted;
        }
        if (got < 0 || !WriteAll(to, buffer.data(), static_cast<std::size_t>(got))) {
            return ExtractionResult::Failed;
        }
        total += static_cast<std::uint64_t>(got);
        if (total > maxBytes) {
            return ExtractionResult::TooLarge;
        }
    }
}

// Reads the document once into `copy`, a sealed file in memory that both archiver runs read:
// what is listed is what is unpacked, whatever happens to the document meanwhile, even when its
// owner rewrites it. Nothing can be unpacked from more than it may unpack to: a larger document
// is TooLarge. One that is not a regular file, or cannot be read, is Failed; Extracted means
// that the copy is made.
ExtractionResult CopyPackage(const std::string& documentPath, std::uint64_t maxBytes,
                             UniqueFd& copy) {
    // Never waits for a writer, should the document be a pipe.
    const UniqueFd document(::open(documentPath.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
    struct stat info;
    if (!document.valid() || ::fstat(document.get(), &info) != 0 || !S_ISREG(info.st_mode)) {
        return ExtractionResult::Failed;
    }
    if (static_cast<std::uint64_t>(info.st_size) > maxBytes) {
        return ExtractionResult::TooLarge;
    }
    copy = UniqueFd(::memfd_create("package", MFD_CLOEXEC | MFD_ALLOW_SEALING));
    if (!copy.valid()) {
        return ExtractionResult::Failed;
    }
    const ExtractionResult copied = CopyBytes(document.get(), copy.get(), maxBytes);
    constexpr int kSealed = F_SEAL_SEAL | F_SEAL_SHRINK | F_SEAL_GROW | F_SEAL_WRITE;
    if (copied == ExtractionResult::Extracted && ::fcntl(copy.get(), F_ADD_SEALS, kSealed) != 0) {
        return ExtractionResult::Failed;
    }
    return copied;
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

void SetBetweenArchiverRuns(std::function<void()> step) {
    BetweenRuns() = std::move(step);
}

ExtractionResult RunArchiver(const std::string& programFolder, const std::string& workFolder,
                             const std::string& documentPath, const ArchiverLimits& limits) {
    const UniqueFd folder = OpenPrivateFolder(workFolder);
    if (!folder.valid()) {
        return ExtractionResult::Failed;
    }
    UniqueFd package(-1);
    if (const auto copied = CopyPackage(documentPath, limits.unpacked.bytes, package);
        copied != ExtractionResult::Extracted) {
        return copied;
    }
    // The archiver runs in the workspace, where a relative path would lead elsewhere.
    std::error_code error;
    const std::string program = std::filesystem::absolute(programFolder + kArchiverProgram, error);
    const ExtractionResult listed = CheckListing(program, folder.get(), package.get(), limits);
    if (listed != ExtractionResult::Extracted) {
        return listed;
    }
    if (BetweenRuns()) {
        BetweenRuns()();
    }
    const auto child = StartArchiver(program, ExtractionArguments(program), folder.get(), -1,
                                     package.get(), limits);
    if (!child) {
        return ExtractionResult::NotStarted;
    }
    return WatchArchiver(*child, folder.get(), limits);
}

}  // namespace folivant
