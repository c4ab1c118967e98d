#pragma once

#include <string>

namespace folivant {

// A fresh name directly inside the system's temporary folder, derived from a unique placeholder
// file "XXXXXX.tmp" by replacing its extension with `extension` ("XXXXXXtemp"). The name is not
// in use by any entry (file, folder or link) when it is returned.
std::string MakeTempName(const std::string& extension);

// Creates `folder` (that folder only) readable by its owner alone. False when anything already
// stands under that name or the folder cannot be made.
bool CreateWorkFolder(const std::string& folder);

// True when `folder` is a real folder (not a link) that this user made for itself alone, so that
// nobody else can have placed entries in it.
bool IsPrivateFolder(const std::string& folder);

// Deletes a folder with everything in it, silently; never follows a link, not even when `path`
// itself is one (then only the link goes). True on success.
bool DeleteFolder(const std::string& path);

}  // namespace folivant
