#include "folivant/replacing_file.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include "folivant/messages.h"

namespace folivant {
namespace {

constexpr int kOpenFolder = O_RDONLY | O_DIRECTORY | O_CLOEXEC;

std::string MessageFor(FileFailure::Step step, int error, const std::string& path) {
    return step == FileFailure::Step::Replace
               ? messages::CannotOverwrite(path)
               : messages::CannotCreateFile(path, std::strerror(error));
}

// A name of fixed length, so that it fits wherever the file's own name does, and random, so that
// nothing can stand under it in advance but by chance (and then another is drawn).
std::string TemporaryName() {
    static constexpr char kLetters[] =
        "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    std::array<unsigned char, 12> random{};
    std::size_t got = 0;
    while (got < random.size()) {
        const ssize_t read = ::getrandom(random.data() + got, random.size() - got, 0);
        if (read < 0 && errno != EINTR) {
            throw FileFailure(FileFailure::Step::Create, errno, "/dev/urandom");
        }
        got += static_cast<std::size_t>(std::max<ssize_t>(read, 0));
    }
    std::string name = ".folivant-";
    for (const unsigned char byte : random) {
        name += kLetters[byte % (sizeof kLetters - 1)];
    }
    return name + ".part";
}

// The entry under `name` in `folder`, links not followed; false when there is none.
bool EntryUnder(int folder, const std::string& name, struct stat& entry) {
    return ::fstatat(folder, name.c_str(), &entry, AT_SYMLINK_NOFOLLOW) == 0;
}

// Without room for a new file, an old one that stands under the name cannot be replaced.
bool MeansCannotReplace(int error) {
    return error == EACCES || error == EPERM || error == EROFS;
}

// Gives `file` the permission bits of the `old` one and its group, where this user may give that
// group; the error number, or 0. The group goes first, since a change of group may clear bits.
int TakePermissions(int file, const struct stat& old) {
    if (::fchown(file, static_cast<uid_t>(-1), old.st_gid) != 0 && errno != EPERM) {
        return errno;
    }
    return ::fchmod(file, old.st_mode & 0777) == 0 ? 0 : errno;
}

UniqueFd OpenFolderOf(const std::string& path) {
    const std::size_t slash = path.find_last_of('/');
    const std::string folder = slash == std::string::npos ? "." : path.substr(0, slash + 1);
    UniqueFd opened(::open(folder.c_str(), kOpenFolder));
    if (!opened.valid()) {
        throw FileFailure(FileFailure::Step::Create, errno, path);
    }
    return opened;
}

std::string NameOf(const std::string& path) {
    return path.substr(path.find_last_of('/') + 1);
}

}  // namespace

FileFailure::FileFailure(Step step, int error, const std::string& path)
    : Failure(MessageFor(step, error, path)), step_(step), error_(error) {}

ReplacingFile::ReplacingFile(int folder, const std::string& name, const std::string& path,
                             mode_t mode)
    : folder_(::fcntl(folder, F_DUPFD_CLOEXEC, 0)), name_(name), path_(path), file_(-1) {
    struct stat existing;
    if (!folder_.valid()) {
        throw FileFailure(FileFailure::Step::Create, errno, path_);
    }
    const bool exists = EntryUnder(folder_.get(), name_, existing);
    if (exists && S_ISDIR(existing.st_mode)) {
        throw FileFailure(FileFailure::Step::Create, EISDIR, path_);
    }
    // Until it has the old file's permissions, the file that replaces it is its owner's alone:
    // whoever opens it meanwhile could read all that is written later.
    const bool replacesFile = exists && S_ISREG(existing.st_mode);
    int error = CreateTemporary(replacesFile ? S_IRUSR | S_IWUSR : mode);
    if (error == 0 && replacesFile) {
        error = TakePermissions(file_.get(), existing);
    }
    if (error != 0) {
        RemoveTemporary();
        const bool cannotReplace =
            MeansCannotReplace(error) && EntryUnder(folder_.get(), name_, existing);
        throw FileFailure(cannotReplace ? FileFailure::Step::Replace : FileFailure::Step::Create,
                          error, path_);
    }
}

ReplacingFile::ReplacingFile(const std::string& path)
    : ReplacingFile(OpenFolderOf(path).get(), NameOf(path), path) {}

ReplacingFile::~ReplacingFile() {
    RemoveTemporary();
}

int ReplacingFile::CreateTemporary(mode_t mode) {
    int error = EEXIST;
    for (int attempt = 0; attempt < 100 && error == EEXIST; ++attempt) {
        temporaryName_ = TemporaryName();
        file_ = UniqueFd(::openat(folder_.get(), temporaryName_.c_str(),
                                  O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode));
        error = file_.valid() ? 0 : errno;
    }
    if (error != 0) {
        temporaryName_.clear();
    }
    return error;
}

void ReplacingFile::RemoveTemporary() {
    if (!committed_ && !temporaryName_.empty()) {
        ::unlinkat(folder_.get(), temporaryName_.c_str(), 0);
        temporaryName_.clear();
    }
}

void ReplacingFile::Write(std::string_view bytes) {
    while (!bytes.empty()) {
        const ssize_t written = ::write(file_.get(), bytes.data(), bytes.size());
        if (written < 0 && errno == EINTR) {
            continue;
        }
        if (written <= 0) {
            throw FileFailure(FileFailure::Step::Write, written < 0 ? errno : ENOSPC, path_);
        }
        bytes.remove_prefix(static_cast<std::size_t>(written));
    }
}

void ReplacingFile::Commit() {
    // What an old file held must not be lost to a crash right after the rename: the new bytes
    // reach the disk first.
    struct stat existing;
    const bool replacing = EntryUnder(folder_.get(), name_, existing);
    if ((replacing && ::fsync(file_.get()) != 0) || !file_.close()) {
        throw FileFailure(FileFailure::Step::Write, errno, path_);
    }
    if (::renameat(folder_.get(), temporaryName_.c_str(), folder_.get(), name_.c_str()) != 0) {
        const int error = errno;
        const bool kept = EntryUnder(folder_.get(), name_, existing);
        throw FileFailure(kept ? FileFailure::Step::Replace : FileFailure::Step::Create, error,
                          path_);
    }
    committed_ = true;
}

}  // namespace folivant
