#include "folivant/page_file.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

#include <fcntl.h>
#include <unistd.h>

#include "folivant/failure.h"

namespace folivant {
namespace {

// Hands the page to the file in large pieces, adding the CR LF line ends on the way, so that a
// big page is never copied whole.
class LineWriter {
public:
    explicit LineWriter(OutputFile& file) : file_(file) { buffer_.reserve(kChunk); }

    void Append(std::string_view bytes) {
        buffer_ += bytes;
        if (buffer_.size() >= kChunk) {
            Flush();
        }
    }
    bool Finish() {
        Flush();
        return ok_;
    }

private:
    static constexpr std::size_t kChunk = 1 << 20;

    void Flush() {
        ok_ = file_.Write(buffer_) && ok_;
        buffer_.clear();
    }

    OutputFile& file_;
    std::string buffer_;
    bool ok_ = true;
};

void WriteLines(LineWriter& out, std::string_view text) {
    while (!text.empty()) {
        const std::size_t end = text.find_first_of("\r\n");
        out.Append(text.substr(0, end));
        out.Append("\r\n");
        if (end == std::string_view::npos) {
            return;
        }
        const bool crlf = text[end] == '\r' && end + 1 < text.size() && text[end + 1] == '\n';
        text.remove_prefix(end + (crlf ? 2 : 1));
    }
}

}  // namespace

OutputFile::OutputFile(const std::string& path)
    : fd_(::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666)) {
    if (!fd_.valid()) {
        throw Failure("Cannot create file \"" + path + "\". " + std::strerror(errno));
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

void WritePage(const std::string& path, std::string_view text) {
    const std::string partial = path + ".part";
    bool written = false;
    {
        OutputFile file(partial);
        LineWriter out(file);
        out.Append(kUtf8Bom);
        WriteLines(out, text);
        written = out.Finish() && file.Close();
    }
    if (!written || std::rename(partial.c_str(), path.c_str()) != 0) {
        std::remove(partial.c_str());
        throw Failure("Cannot write \"" + path + "\"");
    }
}

}  // namespace folivant
