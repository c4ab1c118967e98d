#include "folivant/file_copy.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <set>
#include <system_error>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "folivant/replacing_file.h"
#include "folivant/unique_fd.h"

namespace fs = std::filesystem;

namespace folivant {
namespace {

constexpr int kOpenFolder = O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;

struct Entry {
    fs::path relative;
    bool folder;
};

// Lists the entries below `root` other than links, parents before their children; links are
// left out, so a link cycle cannot make the copy recurse.
std::vector<Entry> ListEntries(const fs::path& root, CopyOutcome& outcome) {
    std::vector<Entry> entries;
    std::error_code error;
    fs::recursive_directory_iterator walk(root, fs::directory_options::none, error);
    for (; !error && walk != fs::recursive_directory_iterator(); walk.increment(error)) {
        const fs::file_status status = walk->symlink_status(error);
        if (error) {
            break;
        }
        if (!fs::is_symlink(status)) {
            entries.push_back({walk->path().lexically_relative(root), fs::is_directory(status)});
        }
    }
    if (error) {
        outcome.firstFailure = CopyFailure{root.string(), error.message()};
    }
    return entries;
}

// Opens the folder `relative` below the opened `root` one name at a time, never through a link.
UniqueFd OpenBelow(int root, const fs::path& relative) {
    int folder = ::openat(root, ".", kOpenFolder);
    for (const fs::path& name : relative) {
        if (folder < 0) {
            break;
        }
        const int inner = ::openat(folder, name.c_str(), kOpenFolder);
        ::close(folder);
        folder = inner;
    }
    return UniqueFd(folder);
}

// The reading side's error, or 0; writing failures are the file's own (FileFailure).
int CopyBytes(int from, ReplacingFile& to) {
    char buffer[1 << 16];
    for (;;) {
        const ssize_t got = ::read(from, buffer, sizeof buffer);
        if (got < 0 && errno == EINTR) {
            continue;
        }
        if (got <= 0) {
            return got == 0 ? 0 : errno;
        }
        to.Write(std::string_view(buffer, static_cast<std::size_t>(got)));
    }
}

// Copies one file into the opened folder `into` under `name`, `path` at the destination.
int CopyFile(const fs::path& source, int into, const std::string& name, const std::string& path) {
    const UniqueFd from(::open(source.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
    struct stat info;
    if (!from.valid() || ::fstat(from.get(), &info) != 0) {
        return errno;
    }
    if (!S_ISREG(info.st_mode)) {
        return EINVAL;
    }
    try {
        ReplacingFile to(into, name, path, info.st_mode & 0777);
        if (const int error = CopyBytes(from.get(), to); error != 0) {
            return error;
        }
        to.Commit();
        return 0;
    } catch (const FileFailure& failure) {
        return failure.error();
    }
}

// Makes the folder `name` inside the opened `into`, or keeps the folder that is there; a link
// or file there is not a folder.
int CopyFolder(int into, const char* name) {
    if (::mkdirat(into, name, 0777) != 0 && errno != EEXIST) {
        return errno;
    }
    const UniqueFd made(::openat(into, name, kOpenFolder));
    return made.valid() ? 0 : errno;
}

const char* Reason(int error) {
    return error == EINVAL ? "Not a regular file" : std::strerror(error);
}

// Failures that every further file would meet too.
bool StopsTheCopy(int error) {
    return error == ENOSPC || error == EDQUOT || error == EROFS || error == EACCES;
}

int CopyEntry(const Entry& entry, const fs::path& source, int destination,
              const std::string& path) {
    const UniqueFd into = OpenBelow(destination, entry.relative.parent_path());
    const std::string name = entry.relative.filename();
    return !into.valid()  ? errno
           : entry.folder ? CopyFolder(into.get(), name.c_str())
                          : CopyFile(source / entry.relative, into.get(), name, path);
}

std::size_t FilesIn(const std::vector<Entry>& entries, std::size_t from) {
    return static_cast<std::size_t>(
        std::count_if(entries.begin() + static_cast<long>(from), entries.end(),
                      [](const Entry& entry) { return !entry.folder; }));
}

}  // namespace

CopyOutcome CopyFiles(const std::string& source, const std::string& destination,
                      CopyObserver& observer) {
    CopyOutcome outcome;
    const std::vector<Entry> entries = ListEntries(source, outcome);
    outcome.files = FilesIn(entries, 0);
    const UniqueFd target(::open(destination.c_str(), kOpenFolder));
    if (!target.valid()) {
        outcome.firstFailure = CopyFailure{destination, std::strerror(errno)};
        outcome.notCopied = outcome.files;
        return outcome;
    }
    std::set<fs::path> notMade;  // folders, whose entries are then left out without a failure
    std::size_t done = 0;
    for (std::size_t next = 0; next < entries.size(); ++next) {
        observer.Progress(done, outcome.files);
        if (observer.Cancelled()) {
            outcome.cancelled = true;
            outcome.notCopied += FilesIn(entries, next);
            break;
        }
        const Entry& entry = entries[next];
        const std::string path = (fs::path(destination) / entry.relative).string();
        const bool leftOut = notMade.count(entry.relative.parent_path()) != 0;
        const int error = leftOut ? 0 : CopyEntry(entry, source, target.get(), path);
        done += entry.folder ? 0 : 1;
        if (!leftOut && error == 0) {
            continue;
        }
        if (entry.folder) {
            notMade.insert(entry.relative);
        } else {
            ++outcome.notCopied;
        }
        if (error != 0 && !outcome.firstFailure) {
            outcome.firstFailure = CopyFailure{path, Reason(error)};
        }
        if (StopsTheCopy(error)) {
            outcome.notCopied += FilesIn(entries, next + 1);
            break;
        }
    }
    return outcome;
}

}  // namespace folivant
