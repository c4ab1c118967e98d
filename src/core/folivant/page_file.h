#pragma once

#include <string>
#include <string_view>

#include "folivant/unique_fd.h"

namespace folivant {

// A file opened for writing, created or truncated. Creation failures throw a Failure reading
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

// Writes `text` as the page file: the UTF-8 byte-order mark, then every line of the text (split
// at CR LF, lone CR and lone LF) followed by CR LF, the last line too. The file appears complete
// or not at all. Throws a Failure when it cannot be written.
void WritePage(const std::string& path, std::string_view text);

}  // namespace folivant
