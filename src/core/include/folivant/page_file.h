#pragma once

#include <string>
#include <string_view>

#include "folivant/conversion.h"
#include "folivant/replacing_file.h"

namespace folivant {

// The three bytes of the UTF-8 byte-order mark.
inline constexpr std::string_view kUtf8Bom = "\xEF\xBB\xBF";

// The page file: the UTF-8 byte-order mark, then the text appended to it, every line of which
// (split at CR LF, lone CR and lone LF) ends with CR LF, the last line too. The file appears
// under its name complete, at Commit, or not at all.
class PageFile : public TextSink {
public:
    // Throws a FileFailure when the file cannot be created.
    explicit PageFile(const std::string& path);

    void Append(std::string_view text) override;
    // Throws a FileFailure when the page could not be written.
    void Commit();

private:
    void Flush();

    ReplacingFile file_;
    std::string buffer_;
    bool afterCr_ = false;   // the last byte was a CR, whose LF may follow in the next piece
    bool lineOpen_ = false;  // bytes follow the last line end
};

}  // namespace folivant
