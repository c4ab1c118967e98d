#pragma once

#include <string>

namespace folivant {

// Plain file-system questions and changes; links are followed.
bool IsFile(const std::string& path);
bool IsFolder(const std::string& path);
// Creates that folder only (no parents); false when it cannot be made.
bool CreateFolder(const std::string& path);
// Deletes a file; false when it cannot be deleted.
bool DeleteFile(const std::string& path);

}  // namespace folivant
