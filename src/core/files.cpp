/*
 * Answers file-system questions with stat, which follows links, or lstat, which looks at the entry
 * itself, and makes or removes entries with plain POSIX calls.
 */
#include "folivant/files.h"

#include <sys/stat.h>
#include <unistd.h>

namespace folivant {
namespace {

// Compares only the type bits of the mode; a failed stat, such as a dangling link, answers false.
bool HasType(const std::string& path, mode_t type) {
    struct stat info;
    return ::stat(path.c_str(), &info) == 0 && (info.st_mode & S_IFMT) == type;
}

bool LinkStatus(const std::string& path, struct stat& info) {
    return ::lstat(path.c_str(), &info) == 0;
}

}  // namespace

bool IsFile(const std::string& path) {
    return HasType(path, S_IFREG);
}

bool IsFolder(const std::string& path) {
    return HasType(path, S_IFDIR);
}

// A failed lstat is false, so a missing path is neither a folder nor a non-folder entry.
bool IsNonFolderEntry(const std::string& path) {
    struct stat info;
    return LinkStatus(path, info) && !S_ISDIR(info.st_mode);
}

bool IsLink(const std::string& path) {
    struct stat info;
    return LinkStatus(path, info) && S_ISLNK(info.st_mode);
}

// The umask reduces 0777; an existing entry under the name makes mkdir fail.
bool CreateFolder(const std::string& path) {
    return ::mkdir(path.c_str(), 0777) == 0;
}

// unlink removes a link itself, never its target, and refuses folders.
bool DeleteFile(const std::string& path) {
    return ::unlink(path.c_str()) == 0;
}

}  // namespace folivant
