#include "folivant/workspace.h"

#include <filesystem>
#include <system_error>

#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include "folivant/failure.h"

namespace fs = std::filesystem;

namespace folivant {
namespace {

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

// The placeholder claims a unique name in the temporary folder, as the system's unique-name
// service does; its extension is "tmp".
std::string MakePlaceholder() {
    std::string name = fs::temp_directory_path().string();
    if (name.empty() || name.back() != '/') {
        name += '/';
    }
    name += "XXXXXX.tmp";
    const int fd = ::mkstemps(name.data(), 4);
    if (fd < 0) {
        throw Failure("Cannot create a temporary file in \"" + name + "\"");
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

bool RemoveTree(const fs::path& path);

bool RemoveFolderContents(const fs::path& folder) {
    // A package may have made a folder read-only; its owner can still empty it.
    ::chmod(folder.c_str(), S_IRWXU);
    std::error_code error;
    fs::directory_iterator entries(folder, error);
    bool removed = !error;
    for (; !error && entries != fs::directory_iterator(); entries.increment(error)) {
        removed = RemoveTree(entries->path()) && removed;
    }
    return removed && !error;
}

bool RemoveTree(const fs::path& path) {
    std::error_code error;
    const auto status = fs::symlink_status(path, error);
    if (error) {
        return false;
    }
    if (fs::is_directory(status) && !RemoveFolderContents(path)) {
        return false;
    }
    return fs::remove(path, error) && !error;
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
    return ::mkdir(WithoutTrailingSlashes(folder).c_str(), S_IRWXU) == 0;
}

bool IsPrivateFolder(const std::string& folder) {
    struct stat info;
    if (::lstat(WithoutTrailingSlashes(folder).c_str(), &info) != 0) {
        return false;
    }
    return S_ISDIR(info.st_mode) && info.st_uid == ::geteuid() && (info.st_mode & 077) == 0;
}

bool DeleteFolder(const std::string& path) {
    try {
        return RemoveTree(WithoutTrailingSlashes(path));
    } catch (...) {
        return false;
    }
}

}  // namespace folivant
