#pragma once

#include <string>

namespace folivant {

// Plain file-system questions and changes; links are followed unless a question says otherwise.
bool IsFile(const std::string& path);
bool IsFolder(const std::string& path);
// Something other than a folder stands under `path` itself: a file, a link (to anything or to
// nothing) or a special file. Links are not followed.
bool IsNonFolderEntry(const std::string& path);
// `path` itself is a symbolic link, whatever it points to.
bool IsLink(const std::string& path);
// Creates that folder only (no parents); false when it cannot be made.
bool CreateFolder(const std::string& path);
// Deletes a file, or a link itself; false when it cannot be deleted.
bool DeleteFile(const std::string& path);

}  // namespace folivant
