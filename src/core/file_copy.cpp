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
std::vector<Entry> ListEntries(const fs::path& root, CopyObserver& observer) {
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
        observer.CopyFailed(root.string(), error.message());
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

bool CopyBytes(int from, int to) {
    char buffer[1 << 16];
    for (;;) {
        const ssize_t got = ::read(from, buffer, sizeof buffer);
        if (got < 0 && errno == EINTR) {
            continue;
        }
        if (got <= 0) {
            return got == 0;
        }
        for (ssize_t put = 0; put < got;) {
            const ssize_t written = ::write(to, buffer + put, static_cast<std::size_t>(got - put));
            if (written < 0 && errno != EINTR) {
                return false;
            }
            put += std::max<ssize_t>(written, 0);
        }
    }
}

// Copies one file into the opened folder `into` under `name`. Whatever stands there, other than
// a folder, is removed first and the copy is created anew, so that it never writes through a
// link; should an entry appear under the name meanwhile, the copy fails instead.
int CopyFile(const fs::path& source, int into, const char* name) {
    const UniqueFd from(::open(source.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
    struct stat info;
    if (!from.valid() || ::fstat(from.get(), &info) != 0) {
        return errno;
    }
    if (!S_ISREG(info.st_mode)) {
        return EINVAL;
    }
    struct stat existing;
    if (::fstatat(into, name, &existing, AT_SYMLINK_NOFOLLOW) == 0) {
        if (S_ISDIR(existing.st_mode)) {
            return EISDIR;
        }
        if (::unlinkat(into, name, 0) != 0) {
            return errno;
        }
    }
    UniqueFd to(::openat(into, name, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC,
                         info.st_mode & 0777));
    if (!to.valid()) {
        return errno;
    }
    if (!CopyBytes(from.get(), to.get()) || !to.close()) {
        return errno != 0 ? errno : EIO;
    }
    return 0;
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

bool CopyEntry(const Entry& entry, const fs::path& source, int destination,
               CopyObserver& observer) {
    const UniqueFd into = OpenBelow(destination, entry.relative.parent_path());
    const int error = !into.valid()  ? errno
                      : entry.folder ? CopyFolder(into.get(), entry.relative.filename().c_str())
                                     : CopyFile(source / entry.relative, into.get(),
                                                entry.relative.filename().c_str());
    if (error != 0) {
        observer.CopyFailed((source / entry.relative).string(), Reason(error));
    }
    return error == 0;
}

}  // namespace

bool CopyFiles(const std::string& source, const std::string& destination, CopyObserver& observer) {
    const UniqueFd target(::open(destination.c_str(), kOpenFolder));
    if (!target.valid()) {
        observer.CopyFailed(destination, std::strerror(errno));
        return false;
    }
    const std::vector<Entry> entries = ListEntries(source, observer);
    std::set<fs::path> notMade;  // folders, whose entries are then left out without a report
    bool copied = true;
    for (std::size_t done = 0; done < entries.size(); ++done) {
        observer.Progress(done, entries.size());
        const Entry& entry = entries[done];
        if (notMade.count(entry.relative.parent_path()) != 0 ||
            !CopyEntry(entry, source, target.get(), observer)) {
            if (entry.folder) {
                notMade.insert(entry.relative);
            }
            copied = false;
        }
    }
    observer.Progress(entries.size(), entries.size());
    return copied;
}

}  // namespace folivant
