#pragma once

#include <cstddef>
#include <optional>
#include <string>

namespace folivant {

// Hears how a copy goes, and may end it between two files.
class CopyObserver {
public:
    virtual ~CopyObserver() = default;
    // `copied` of `total` files have been dealt with.
    virtual void Progress(std::size_t copied, std::size_t total) = 0;
    virtual bool Cancelled() = 0;
};

// What stopped an entry's copy: the entry at the destination and the system's reason.
struct CopyFailure {
    std::string path;
    std::string reason;
};

// How a copy ended.
struct CopyOutcome {
    std::size_t files = 0;      // the files of the source
    std::size_t notCopied = 0;  // those that are not at the destination: failed, left out, or
                                // never reached after a cancel or a failure that stops the copy
    std::optional<CopyFailure> firstFailure;
    bool cancelled = false;

    bool Complete() const { return notCopied == 0 && !firstFailure && !cancelled; }
};

// Copies every entry of the folder `source`, subfolders included, into the folder `destination`,
// replacing files of the same name. Each file appears under its name whole or not at all, and an
// old file of that name stays as it was until the copy can take its place. Symbolic links are
// never followed nor copied, in the source nor at the destination: a link standing under a file's
// name is replaced by the copy, and one under a folder's name (or `destination` itself a link)
// is a failure. Entries that are neither files nor folders fail too. A failure that would repeat
// for every file (no room, no quota, a read-only or unwritable destination) stops the copy at
// once; after any other, the copy goes on.
CopyOutcome CopyFiles(const std::string& source, const std::string& destination,
                      CopyObserver& observer);

}  // namespace folivant
