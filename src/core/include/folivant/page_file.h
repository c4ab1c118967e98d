#pragma once

#include <string>
#include <string_view>

#include "folivant/conversion.h"
#include "folivant/unique_fd.h"

namespace folivant {

// A new file opened for writing. It is never written through a link nor over an entry already
// standing under its name (its caller removes an old one first), so that nothing planted there
// can lead the bytes elsewhere. Creation failures throw a Failure reading
// "Cannot create file "<path>". <the system's reason>".
class OutputFile {
public:
    explicit OutputFile(const std::string& path);

    // False when the bytes could not all be written.
    bool Write(std::string_view bytes);
    // Closes the file; false when earlier writes turn out to have failed.
    bool Close();

private:
    UniqueFd fd_;
};

// The three bytes of the UTF-8 byte-order mark.
inline constexpr std::string_view kUtf8Bom = "\xEF\xBB\xBF";

// The page file: the UTF-8 byte-order mark, then the text appended to it, every line of which
// (split at CR LF, lone CR and lone LF) ends with CR LF, the last line too. The file appears
// under its name complete, at Commit, or not at all.
class PageFile : public TextSink {
public:
    // Throws a Failure when the file cannot be created.
    explicit PageFile(const std::string& path);
    ~PageFile() override;
    PageFile(const PageFile&) = delete;
    PageFile& operator=(const PageFile&) = delete;

    void Append(std::string_view text) override;
    // Throws a Failure when the page could not be written.
    void Commit();

private:
    void Flush();

    std::string path_;
    std::string partialPath_;
    OutputFile file_;
    std::string buffer_;
    bool written_ = true;
    bool committed_ = false;
    bool afterCr_ = false;   // the last byte was a CR, whose LF may follow in the next piece
    bool lineOpen_ = false;  // bytes follow the last line end
};

}  // namespace folivant
