#include "folivant/file_copy.h"

#include <filesystem>
#include <system_error>
#include <vector>

namespace fs = std::filesystem;

namespace folivant {
namespace {

struct Entry {
    fs::path relative;
    bool folder;
};

// Lists the folders and regular files below `root`, parents before their children; links and
// anything else are left out, so a link cycle cannot make the copy recurse.
std::vector<Entry> ListEntries(const fs::path& root, CopyObserver& observer) {
    std::vector<Entry> entries;
    std::error_code error;
    fs::recursive_directory_iterator walk(root, fs::directory_options::none, error);
    for (; !error && walk != fs::recursive_directory_iterator(); walk.increment(error)) {
        const fs::file_status status = walk->symlink_status(error);
        if (error) {
            break;
        }
        if (fs::is_directory(status) || fs::is_regular_file(status)) {
            entries.push_back({walk->path().lexically_relative(root), fs::is_directory(status)});
        }
    }
    if (error) {
        observer.CopyFailed(root.string(), error.message());
    }
    return entries;
}

bool CopyEntry(const Entry& entry, const fs::path& source, const fs::path& destination,
               CopyObserver& observer) {
    std::error_code error;
    const fs::path target = destination / entry.relative;
    if (entry.folder) {
        fs::create_directory(target, error);
    } else {
        fs::copy_file(source / entry.relative, target, fs::copy_options::overwrite_existing, error);
    }
    if (error) {
        observer.CopyFailed((source / entry.relative).string(), error.message());
    }
    return !error;
}

}  // namespace

bool CopyFiles(const std::string& source, const std::string& destination, CopyObserver& observer) {
    const std::vector<Entry> entries = ListEntries(source, observer);
    bool copied = true;
    for (std::size_t done = 0; done < entries.size(); ++done) {
        observer.Progress(done, entries.size());
        copied = CopyEntry(entries[done], source, destination, observer) && copied;
    }
    observer.Progress(entries.size(), entries.size());
    return copied;
}

}  // namespace folivant
