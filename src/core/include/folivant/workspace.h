#pragma once

#include <cstdint>
#include <string>

#include "folivant/unique_fd.h"

namespace folivant {

// A fresh name directly inside the system's temporary folder, derived from a unique placeholder
// file "XXXXXX.tmp" by replacing its extension with `extension` ("XXXXXXtemp"). The name is not
// in use by any entry (file, folder or link) when it is returned. Throws a Failure naming the
// temporary folder and the system's reason when no name can be made there.
std::string MakeTempName(const std::string& extension);

// Creates `folder` (that folder only) readable by its owner alone. True only when this call made
// it and it is private to this user; false when anything already stood under that name or the
// folder cannot be made. A false result leaves whatever stands under the name alone.
bool CreateWorkFolder(const std::string& folder);

// True when `folder` is a real folder (not a link) that this user made for itself alone, so that
// nobody else can have placed entries in it.
bool IsPrivateFolder(const std::string& folder);

// Opens `folder` when it is such a private folder; an invalid descriptor otherwise.
UniqueFd OpenPrivateFolder(const std::string& folder);

// Deletes a folder with everything in it, silently; never follows a link, not even when `path`
// itself is one (then only the link goes). Works at any depth with a few descriptors. True on
// success.
bool DeleteFolder(const std::string& path);

// Deletes everything inside the opened `folder`, which stays; true when nothing is left.
bool EmptyFolder(int folder);

// How much the entries below a folder hold: their count, the bytes of their files and the
// deepest level of subfolders.
struct FolderUsage {
    std::uint64_t entries = 0;
    std::uint64_t bytes = 0;
    int depth = 0;
};

// Counts what the opened `folder` holds, without following links; stops counting once the usage
// exceeds `limit` in any of its three measures (the result then exceeds it too).
FolderUsage MeasureFolder(int folder, const FolderUsage& limit);

inline bool Exceeds(const FolderUsage& usage, const FolderUsage& limit) {
    return usage.entries > limit.entries || usage.bytes > limit.bytes || usage.depth > limit.depth;
}

}  // namespace folivant
