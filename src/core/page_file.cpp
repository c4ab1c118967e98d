#include "folivant/page_file.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "folivant/failure.h"

namespace folivant {
namespace {

// Large pieces keep the writes few without holding a big page twice.
constexpr std::size_t kPieceBytes = std::size_t{1} << 20;

bool IsLineEnd(char c) {
    return c == '\r' || c == '\n';
}

}  // namespace

OutputFile::OutputFile(const std::string& path)
    : fd_(::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666)) {
    if (!fd_.valid()) {
        // A folder under the name is in the way as a folder, not as an entry that exists.
        const int failure = errno;
        struct stat info;
        const bool folder = ::lstat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
        const int error = failure == EEXIST && folder ? EISDIR : failure;
        throw Failure("Cannot create file \"" + path + "\". " + std::strerror(error));
    }
}

bool OutputFile::Write(std::string_view bytes) {
    while (!bytes.empty()) {
        const ssize_t written = ::write(fd_.get(), bytes.data(), bytes.size());
        if (written < 0 && errno == EINTR) {
            continue;
        }
        if (written <= 0) {
            return false;
        }
        bytes.remove_prefix(static_cast<std::size_t>(written));
    }
    return true;
}

bool OutputFile::Close() {
    return fd_.close();
}

PageFile::PageFile(const std::string& path)
    : path_(path), partialPath_(path + ".part"), file_(partialPath_), buffer_(kUtf8Bom) {
    buffer_.reserve(kPieceBytes + kPieceBytes / 4);
}

PageFile::~PageFile() {
    if (!committed_) {
        std::remove(partialPath_.c_str());
    }
}

void PageFile::Append(std::string_view text) {
    for (auto start = text.begin(); start != text.end();) {
        if (afterCr_) {
            afterCr_ = false;
            if (*start == '\n') {  // the rest of a CR LF whose end is written already
                ++start;
                continue;
            }
        }
        const auto end = std::find_if(start, text.end(), IsLineEnd);
        buffer_.append(start, end);
        lineOpen_ = lineOpen_ || end != start;
        if (end == text.end()) {
            break;
        }
        buffer_ += "\r\n";
        lineOpen_ = false;
        afterCr_ = *end == '\r';
        start = end + 1;
    }
    if (buffer_.size() >= kPieceBytes) {
        Flush();
    }
}

void PageFile::Flush() {
    written_ = file_.Write(buffer_) && written_;
    buffer_.clear();
}

void PageFile::Commit() {
    if (lineOpen_) {
        buffer_ += "\r\n";
    }
    Flush();
    if (!file_.Close() || !written_ || std::rename(partialPath_.c_str(), path_.c_str()) != 0) {
        throw Failure("Cannot write \"" + path_ + "\"");
    }
    committed_ = true;
}

}  // namespace folivant
