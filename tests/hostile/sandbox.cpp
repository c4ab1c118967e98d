#include "sandbox.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <stdexcept>
#include <vector>

#include <arpa/inet.h>
#include <dirent.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/inotify.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include "test_files.h"

namespace hostile {
namespace {

// Removes every trailing slash but keeps a lone "/", so "a/b//" becomes "a/b" and "/" stays "/".
std::string WithoutTrailingSlash(std::string path) {
    while (path.size() > 1 && path.back() == '/') {
        path.pop_back();
    }
    return path;
}

// A regular file is described by its size and its modification time to the nanosecond, so a
// rewrite of equal size still compares unequal. A link is described by its target, read without
// following it.
std::string Describe(int folder, const char* name, const struct stat& info) {
    if (S_ISDIR(info.st_mode)) {
        return "folder";
    }
    if (S_ISLNK(info.st_mode)) {
        std::string target(4096, '\0');
        // readlinkat returns a byte count with no terminator, or -1; the substr keeps just those
        // bytes, and -1 gives a bare "link to ".
        const ssize_t size = ::readlinkat(folder, name, target.data(), target.size());
        return "link to " + target.substr(0, size < 0 ? 0 : static_cast<std::size_t>(size));
    }
    if (S_ISREG(info.st_mode)) {
        return "file of " + std::to_string(info.st_size) + " bytes, modified " +
               std::to_string(info.st_mtim.tv_sec) + "." + std::to_string(info.st_mtim.tv_nsec);
    }
    return "special file";
}

// Walks by descriptors, so that paths longer than the system's limit are listed too.
void ListFolder(int folder, const std::string& relative, const std::string& skipped,
                std::map<std::string, std::string>& out) {
    // fdopendir takes over the descriptor it is given and closedir closes it, so a duplicate is
    // handed over and `folder` stays open for fstatat and openat.
    DIR* dir = ::fdopendir(::dup(folder));
    if (dir == nullptr) {
        out[relative] = "unreadable folder";
        return;
    }
    while (const dirent* entry = ::readdir(dir)) {
        const std::string name = entry->d_name;
        const std::string key = relative + name;
        struct stat info;
        // AT_SYMLINK_NOFOLLOW describes a link itself, not its target. The skipped key drops that
        // entry and, since it is never opened, everything beneath it.
        if (name == "." || name == ".." || key == skipped ||
            ::fstatat(folder, name.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0) {
            continue;
        }
        out[key] = Describe(folder, name.c_str(), info);
        if (S_ISDIR(info.st_mode)) {
            // O_NOFOLLOW refuses a link put in a folder's place after fstatat. Nested keys are the
            // parent's key plus "/", e.g. "documents" then "documents/a.odt".
            const int sub = ::openat(folder, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW);
            if (sub >= 0) {
                ListFolder(sub, key + "/", skipped, out);
                ::close(sub);
            }
        }
    }
    ::closedir(dir);
}

void RemoveEntryAt(int folder, const char* name);

void RemoveFolderContentsAt(int folder) {
    DIR* dir = ::fdopendir(::dup(folder));
    if (dir == nullptr) {
        return;
    }
    // Names are all collected and the stream closed before anything is removed, because readdir's
    // results are unspecified once entries vanish during the walk.
    std::vector<std::string> names;
    while (const dirent* entry = ::readdir(dir)) {
        const std::string name = entry->d_name;
        if (name != "." && name != "..") {
            names.push_back(name);
        }
    }
    ::closedir(dir);
    for (const std::string& name : names) {
        RemoveEntryAt(folder, name.c_str());
    }
}

// A real folder first gets owner access back, in case its permissions were removed, then is
// emptied and removed. Anything else, a link to a folder included, is unlinked as a file. Errors
// are ignored.
void RemoveEntryAt(int folder, const char* name) {
    const int sub = ::openat(folder, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW);
    if (sub >= 0) {
        ::fchmod(sub, S_IRWXU);
        RemoveFolderContentsAt(sub);
        ::close(sub);
        ::unlinkat(folder, name, AT_REMOVEDIR);
    } else {
        ::unlinkat(folder, name, 0);
    }
}

// Binding port 0 lets the system pick a free port, which getsockname reads back into `port`. The
// socket is nonblocking so ConnectionsArrived can drain it without waiting.
int ListenOnLoopback(int& port) {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t size = sizeof address;
    if (fd < 0 || ::bind(fd, reinterpret_cast<sockaddr*>(&address), size) != 0 ||
        ::listen(fd, 64) != 0 ||
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &size) != 0) {
        throw std::runtime_error("cannot listen on 127.0.0.1");
    }
    port = ntohs(address.sin_port);
    return fd;
}

}  // namespace

Sandbox::Sandbox() {
    const std::string rootPath = WithoutTrailingSlash(root_.path());
    // A root ending in "/abc" gives "escaped-abc", so each sandbox looks for its own name.
    escapeName_ = "escaped-" + rootPath.substr(rootPath.rfind('/') + 1);
    std::filesystem::create_directory(documents());
    std::filesystem::create_directory(temp());
    ::chmod(temp().c_str(), S_IRWXU);
    testing_files::WriteFile(
        secret(), testing_files::ContentXml(std::string("<text:p>") + kSecretText + "</text:p>"));
    // Both exist before Settle, whose drains start their counts from zero.
    listener_ = ListenOnLoopback(port_);
    secretWatch_ = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    if (secretWatch_ < 0 ||
        ::inotify_add_watch(secretWatch_, secret().c_str(), IN_OPEN | IN_ACCESS) < 0) {
        throw std::runtime_error("cannot watch " + secret());
    }
}

// Documents may sit deeper than the system's path limit, where the folder's own removal fails.
Sandbox::~Sandbox() {
    ::close(listener_);
    ::close(secretWatch_);
    // Removal goes through descriptors one level at a time, so nesting depth does not matter.
    const int root = ::open(root_.path().c_str(), O_RDONLY | O_DIRECTORY);
    if (root >= 0) {
        RemoveEntryAt(root, "documents");
        ::close(root);
    }
}

std::string Sandbox::LoopbackUrl(const std::string& path) const {
    return "http://127.0.0.1:" + std::to_string(port_) + "/" + path;
}

void Sandbox::Settle() {
    // The drains discard opens and connections from the test's own set-up.
    settled_ = List("");
    SecretWasOpened();
    ConnectionsArrived();
}

void Sandbox::SettleDocuments() {
    const auto inDocuments = [](const std::string& path) {
        // The prefix "documents/" matches entries inside the folder but not the folder's own key
        // "documents", which keeps its settled description.
        return path.rfind("documents/", 0) == 0;
    };
    std::erase_if(settled_, [&](const auto& entry) { return inDocuments(entry.first); });
    for (const auto& [path, description] : List("")) {
        if (inDocuments(path)) {
            settled_[path] = description;
        }
    }
}

std::string Sandbox::Intrusions(const std::string& workspace) {
    // Each check drains what it reports, so a second call counts opens and connections only since
    // the first, while file changes are still measured from Settle.
    std::string found = ChangesOutside(workspace);
    if (SecretWasOpened()) {
        found += "the secret file was opened\n";
    }
    if (const int connections = ConnectionsArrived()) {
        found += std::to_string(connections) +
                 " connection(s) to 127.0.0.1:" + std::to_string(port_) + "\n";
    }
    return found + EscapedEntries();
}

Sandbox::Listing Sandbox::List(const std::string& skipped) const {
    Listing listing;
    const int root = ::open(root_.path().c_str(), O_RDONLY | O_DIRECTORY);
    ListFolder(root, "", skipped, listing);
    ::close(root);
    return listing;
}

std::string Sandbox::ChangesOutside(const std::string& workspace) const {
    // The temporary folder may be named with doubled slashes, and the workspace with it.
    const std::string root = root_.path();
    const std::string folder = std::filesystem::path(workspace).lexically_normal().string();
    std::string skipped;
    if (!workspace.empty()) {
        skipped =
            WithoutTrailingSlash(folder.rfind(root, 0) == 0 ? folder.substr(root.size()) : folder);
    }
    Listing now = List(skipped);
    std::string changes;
    for (const auto& [path, before] : settled_) {
        if (!skipped.empty() && (path == skipped || path.rfind(skipped + "/", 0) == 0)) {
            continue;
        }
        const auto after = now.find(path);
        if (after == now.end()) {
            changes += "removed " + path + "\n";
        } else if (after->second != before) {
            changes += "changed " + path + ": " + before + " -> " + after->second + "\n";
        }
        // What stays in `now` afterwards are additions.
        if (after != now.end()) {
            now.erase(after);
        }
    }
    for (const auto& [path, description] : now) {
        changes += "added " + path + " (" + description + ")\n";
    }
    return changes;
}

bool Sandbox::SecretWasOpened() {
    char events[4096];
    bool opened = false;
    // read returns -1 once no events are queued; draining keeps an event from being reported
    // twice.
    while (::read(secretWatch_, events, sizeof events) > 0) {
        opened = true;
    }
    return opened;
}

int Sandbox::ConnectionsArrived() {
    int connections = 0;
    // accept4 returns -1 once the queue is empty; each connection is closed unread.
    for (int fd; (fd = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC)) >= 0;) {
        ::close(fd);
        ++connections;
    }
    return connections;
}

std::string Sandbox::EscapedEntries() const {
    // For a root "/tmp/r" the loop adds "/tmp", then "/", whose relative path is empty, so it
    // stops.
    std::vector<std::filesystem::path> folders = {std::filesystem::current_path()};
    if (const char* home = std::getenv("HOME")) {
        folders.emplace_back(home);
    }
    for (std::filesystem::path folder = WithoutTrailingSlash(root_.path());
         folder.has_relative_path();) {
        folder = folder.parent_path();
        folders.push_back(folder);
    }
    std::string found;
    for (const auto& folder : folders) {
        if (testing_files::Exists((folder / escapeName_).string())) {
            found += "an entry escaped to " + (folder / escapeName_).string() + "\n";
        }
    }
    return found;
}

Deadline::Deadline(std::string what, std::chrono::seconds limit)
    : watch_([this, what = std::move(what), limit] {
          std::unique_lock lock(mutex_);
          if (!ended_.wait_for(lock, limit, [this] { return done_; })) {
              std::fprintf(stderr, "%s did not end within %lld s\n", what.c_str(),
                           static_cast<long long>(limit.count()));
              // _Exit ends the process without running destructors, so a hung operation cannot
              // block the exit.
              std::_Exit(EXIT_FAILURE);
          }
      }) {}

Deadline::~Deadline() {
    {
        // Setting done_ under the lock keeps the watcher from checking it and then missing the
        // notification.
        const std::lock_guard lock(mutex_);
        done_ = true;
    }
    ended_.notify_one();
    // Joining keeps the thread from outliving the members it reads.
    watch_.join();
}

}  // namespace hostile
