#include "folivant/page_file.h"

#include <algorithm>

namespace folivant {
namespace {

// Large pieces keep the writes few without holding a big page twice.
constexpr std::size_t kPieceBytes = std::size_t{1} << 20;

bool IsLineEnd(char c) {
    return c == '\r' || c == '\n';
}

}  // namespace

PageFile::PageFile(const std::string& path) : file_(path), buffer_(kUtf8Bom) {
    buffer_.reserve(kPieceBytes + kPieceBytes / 4);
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
    file_.Write(buffer_);
    buffer_.clear();
}

void PageFile::Commit() {
    if (lineOpen_) {
        buffer_ += "\r\n";
    }
    Flush();
    file_.Commit();
}

}  // namespace folivant
