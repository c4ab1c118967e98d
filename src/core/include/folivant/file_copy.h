#pragma once

#include <cstddef>
#include <string>

namespace folivant {

// Hears how a copy goes: its progress, and every entry that could not be copied.
class CopyObserver {
public:
    virtual ~CopyObserver() = default;
    virtual void Progress(std::size_t copied, std::size_t total) = 0;
    virtual void CopyFailed(const std::string& path, const std::string& reason) = 0;
};

// Copies every entry of the folder `source`, subfolders included, into the folder `destination`,
// replacing files of the same name. Symbolic links are never followed nor copied, in the source
// nor at the destination: a link standing under a file's name is replaced by the copy, and one
// under a folder's name (or `destination` itself a link) is reported as a failure. Entries that
// are neither files nor folders are reported too. True when every entry was copied.
bool CopyFiles(const std::string& source, const std::string& destination, CopyObserver& observer);

}  // namespace folivant
