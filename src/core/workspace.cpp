#include "folivant/workspace.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <set>
#include <vector>

#include <dirent.h>
#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include "folivant/failure.h"

namespace folivant {
namespace {

constexpr int kOpenFolder = O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;

std::string WithoutTrailingSlashes(std::string path) {
    while (path.size() > 1 && path.back() == '/') {
        path.pop_back();
    }
    return path;
}

bool EntryExists(const std::string& path) {
    struct stat info;
    return ::lstat(path.c_str(), &info) == 0;
}

// The folder the system's temporary names go to, as the C++ library finds it.
std::string SystemTempFolder() {
    for (const char* variable : {"TMPDIR", "TMP", "TEMP", "TEMPDIR"}) {
        const char* value = std::getenv(variable);
        if (value != nullptr && *value != '\0') {
            return value;
        }
    }
    return "/tmp";
}

std::string WithReason(const std::string& what, int error) {
    return what + ". " + std::strerror(error);
}

// The placeholder claims a unique name in the temporary folder, as the system's unique-name
// service does; its extension is "tmp".
std::string MakePlaceholder() {
    const std::string folder = SystemTempFolder();
    struct stat info;
    const int error = ::stat(folder.c_str(), &info) != 0 ? errno
                      : !S_ISDIR(info.st_mode)           ? ENOTDIR
                                                         : 0;
    if (error != 0) {
        throw Failure(WithReason("Cannot use the temporary folder \"" + folder + "\"", error));
    }
    std::string name = folder.back() == '/' ? folder : folder + '/';
    name += "XXXXXX.tmp";
    const int fd = ::mkstemps(name.data(), 4);
    if (fd < 0) {
        throw Failure(WithReason("Cannot create a temporary file in \"" + folder + "\"", errno));
    }
    ::close(fd);
    return name;
}

std::string ReplaceExtension(const std::string& name, const std::string& extension) {
    const auto lastSeparator = name.find_last_of("./");
    if (lastSeparator != std::string::npos && name[lastSeparator] == '.') {
        return name.substr(0, lastSeparator) + extension;
    }
    return name + extension;
}

bool SameEntry(const struct stat& a, const struct stat& b) {
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

bool IsPrivate(const struct stat& info) {
    return S_ISDIR(info.st_mode) && info.st_uid == ::geteuid() && (info.st_mode & 077) == 0;
}

// A package may have made a folder read-only or closed; its owner can still empty it.
void OpenToOwner(int parent, const char* name, const struct stat& info) {
    if (info.st_uid == ::geteuid() && (info.st_mode & S_IRWXU) != S_IRWXU) {
        // Should this fail, the folder stays and the deletion says so.
        [[maybe_unused]] const int opened =
            ::fchmodat(parent, name, (info.st_mode & 07777) | S_IRWXU, AT_SYMLINK_NOFOLLOW);
    }
}

// Opens the folder `name` inside `parent` for emptying, only if it is still the folder `info`
// describes.
int OpenSubfolder(int parent, const char* name, const struct stat& info) {
    OpenToOwner(parent, name, info);
    const int fd = ::openat(parent, name, kOpenFolder);
    struct stat opened;
    if (fd >= 0 && (::fstat(fd, &opened) != 0 || !SameEntry(opened, info))) {
        ::close(fd);
        return -1;
    }
    return fd;
}

// One folder on the way down from the emptied folder, with its entries that cannot go.
struct Level {
    std::string name;  // in the folder above
    struct stat info;
    std::set<std::string> failed;
};

// Empties a folder tree holding one folder open at a time, whatever its depth: it goes down by
// opening a subfolder without following links and back up through "..", which must be the folder
// it came from, so that neither a link nor a folder moved meanwhile can lead it outside.
class TreeRemoval {
public:
    explicit TreeRemoval(int folder) : dir_(::fdopendir(folder)) {
        if (dir_ == nullptr) {
            ::close(folder);
        }
    }
    ~TreeRemoval() {
        if (dir_ != nullptr) {
            ::closedir(dir_);
        }
    }
    TreeRemoval(const TreeRemoval&) = delete;
    TreeRemoval& operator=(const TreeRemoval&) = delete;

    bool Run() {
        if (dir_ == nullptr || ::fstat(::dirfd(dir_), &levels_.emplace_back().info) != 0) {
            return false;
        }
        for (;;) {
            if (const dirent* entry = NextEntry()) {
                Remove(entry->d_name);
            } else if (levels_.size() == 1) {
                return complete_;
            } else if (!GoUp()) {
                return false;
            }
        }
    }

private:
    // The next entry not yet known to stay; a pass that removed something is read again, since a
    // folder read while it changes may leave entries out.
    const dirent* NextEntry() {
        for (;;) {
            const dirent* entry = ::readdir(dir_);
            if (entry == nullptr) {
                if (!removedInPass_) {
                    return nullptr;
                }
                removedInPass_ = false;
                ::rewinddir(dir_);
                continue;
            }
            const std::string_view name = entry->d_name;
            if (name != "." && name != ".." && !levels_.back().failed.count(entry->d_name)) {
                return entry;
            }
        }
    }

    void Remove(const char* name) {
        const int folder = ::dirfd(dir_);
        struct stat info;
        if (::fstatat(folder, name, &info, AT_SYMLINK_NOFOLLOW) == 0 && S_ISDIR(info.st_mode)) {
            GoDown(name, info);
        } else if (::unlinkat(folder, name, 0) == 0) {
            removedInPass_ = true;
        } else {
            Failed(name);
        }
    }

    void GoDown(const char* name, const struct stat& info) {
        const int child = OpenSubfolder(::dirfd(dir_), name, info);
        DIR* childDir = child >= 0 ? ::fdopendir(child) : nullptr;
        if (childDir == nullptr) {
            if (child >= 0) {
                ::close(child);
            }
            Failed(name);
            return;
        }
        levels_.push_back({name, info, {}});  // before `name`, read from dir_, goes with it
        ::closedir(dir_);
        dir_ = childDir;
        removedInPass_ = false;
    }

    bool GoUp() {
        const int parent = ::openat(::dirfd(dir_), "..", kOpenFolder);
        ::closedir(dir_);
        dir_ = nullptr;
        const std::string name = levels_.back().name;
        levels_.pop_back();
        struct stat info;
        if (parent < 0 || ::fstat(parent, &info) != 0 || !SameEntry(info, levels_.back().info) ||
            (dir_ = ::fdopendir(parent)) == nullptr) {
            if (parent >= 0) {
                ::close(parent);
            }
            return false;
        }
        // Entries before this folder are gone or known to stay: read the folder again from its
        // start without needing another pass for them.
        removedInPass_ = false;
        if (::unlinkat(parent, name.c_str(), AT_REMOVEDIR) != 0) {
            Failed(name.c_str());
        }
        return true;
    }

    void Failed(const char* name) {
        levels_.back().failed.insert(name);
        complete_ = false;
    }

    DIR* dir_;
    std::vector<Level> levels_;
    bool removedInPass_ = false;
    bool complete_ = true;
};

// Adds what the opened `folder` at `depth` holds to `usage`, until it exceeds `limit`. Each level
// keeps its folder open; the depth limit bounds how many.
void Measure(int folder, int depth, FolderUsage& usage, const FolderUsage& limit) {
    DIR* dir = ::fdopendir(folder);
    if (dir == nullptr) {
        ::close(folder);
        return;
    }
    usage.depth = std::max(usage.depth, depth);
    while (const dirent* entry = ::readdir(dir)) {
        const std::string_view name = entry->d_name;
        struct stat info;
        if (Exceeds(usage, limit)) {
            break;
        }
        if (name == "." || name == ".." ||
            ::fstatat(folder, entry->d_name, &info, AT_SYMLINK_NOFOLLOW) != 0) {
            continue;
        }
        ++usage.entries;
        usage.bytes += static_cast<std::uint64_t>(std::max<off_t>(info.st_size, 0));
        if (S_ISDIR(info.st_mode)) {
            const int child = ::openat(folder, entry->d_name, kOpenFolder);
            if (child >= 0) {
                Measure(child, depth + 1, usage, limit);
            }
        }
    }
    ::closedir(dir);
}

}  // namespace

std::string MakeTempName(const std::string& extension) {
    for (;;) {
        const std::string placeholder = MakePlaceholder();
        const std::string name = ReplaceExtension(placeholder, extension);
        // Only the derived name matters from here on; the folder made under it is what claims it.
        ::unlink(placeholder.c_str());
        if (!EntryExists(name)) {
            return name;
        }
    }
}

bool CreateWorkFolder(const std::string& folder) {
    return ::mkdir(WithoutTrailingSlashes(folder).c_str(), S_IRWXU) == 0 &&
           OpenPrivateFolder(folder).valid();
}

bool IsPrivateFolder(const std::string& folder) {
    return OpenPrivateFolder(folder).valid();
}

UniqueFd OpenPrivateFolder(const std::string& folder) {
    const int fd = ::open(WithoutTrailingSlashes(folder).c_str(), kOpenFolder);
    struct stat info;
    if (fd >= 0 && (::fstat(fd, &info) != 0 || !IsPrivate(info))) {
        ::close(fd);
        return UniqueFd(-1);
    }
    return UniqueFd(fd);
}

bool DeleteFolder(const std::string& path) {
    const std::string folder = WithoutTrailingSlashes(path);
    struct stat info;
    if (::lstat(folder.c_str(), &info) != 0) {
        return false;
    }
    if (!S_ISDIR(info.st_mode)) {
        return ::unlink(folder.c_str()) == 0;
    }
    if (info.st_uid != ::geteuid()) {  // never another user's folder put under the name
        return false;
    }
    const int fd = OpenSubfolder(AT_FDCWD, folder.c_str(), info);
    return fd >= 0 && TreeRemoval(fd).Run() && ::rmdir(folder.c_str()) == 0;
}

bool EmptyFolder(int folder) {
    const int own = ::openat(folder, ".", kOpenFolder);
    return own >= 0 && TreeRemoval(own).Run();
}

FolderUsage MeasureFolder(int folder, const FolderUsage& limit) {
    FolderUsage usage;
    const int own = ::openat(folder, ".", kOpenFolder);
    if (own >= 0) {
        Measure(own, 0, usage, limit);
    }
    return usage;
}

}  // namespace folivant
