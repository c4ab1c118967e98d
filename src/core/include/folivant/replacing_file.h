#pragma once

#include <string>
#include <string_view>

#include <sys/types.h>

#include "folivant/failure.h"
#include "folivant/unique_fd.h"

namespace folivant {

// A file that could not be written, with the system's error number. Its text is the user's
// message: "Cannot create file "<path>". <the system's reason>" when the new file could not be
// made or written, "Cannot overwrite file "<path>"." when it could not take the old one's place.
class FileFailure : public Failure {
public:
    enum class Step { Create, Write, Replace };
    FileFailure(Step step, int error, const std::string& path);

    Step step() const { return step_; }
    int error() const { return error_; }

private:
    Step step_;
    int error_;
};

// A file that takes the place of whatever stands under its name only once it is whole. Its bytes
// go into a temporary file of a fresh name beside it, made anew and never through a link, which
// Commit moves over the name; until then, and on every path without Commit, the name keeps what
// it had and the temporary file goes. A folder under the name is a creation failure.
// A new file gets `mode` less the umask. A file that replaces a file takes its permission bits
// and, where this user may give it, its group, as editors that save by rename do; a hard link to
// the old file keeps the old bytes.
class ReplacingFile {
public:
    // `name` in the opened `folder`; `path` names it in messages. Throws a FileFailure.
    ReplacingFile(int folder, const std::string& name, const std::string& path, mode_t mode = 0666);
    // The file `path`, in the folder its path names.
    explicit ReplacingFile(const std::string& path);
    ~ReplacingFile();
    ReplacingFile(const ReplacingFile&) = delete;
    ReplacingFile& operator=(const ReplacingFile&) = delete;

    // Throws a FileFailure (Write).
    void Write(std::string_view bytes);
    // Throws a FileFailure (Write, or Replace when the name keeps its old entry).
    void Commit();

private:
    // Makes the temporary file with `mode`; the error number, or 0.
    int CreateTemporary(mode_t mode);
    void RemoveTemporary();

    UniqueFd folder_;
    std::string name_;
    std::string path_;
    std::string temporaryName_;
    UniqueFd file_;
    bool committed_ = false;
};

}  // namespace folivant
