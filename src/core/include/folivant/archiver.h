#pragma once

#include <array>
#include <chrono>
#include <cstdint>
#include <functional>
#include <string>

#include "folivant/workspace.h"

namespace folivant {

// One byte of the archiver's program file, at a position inside its second kilobyte.
struct ArchiverProbeByte {
    int position;
    std::uint8_t value;
};
using ArchiverProbe = std::array<ArchiverProbeByte, 4>;

inline constexpr const char* kArchiverProgram = "7z";
inline constexpr const char* kArchiverLibrary = "7z.so";

// Reads the second kilobyte of `path` and compares the four probe bytes; false on any mismatch
// and on any failure to open, position or read (a file shorter than 2048 bytes fails).
bool CheckFileBytes(const std::string& path, const ArchiverProbe& expected);

// The archiver's library and program are in `programFolder` (the library is looked for first) and
// the program is the one installed with Folivant.
bool ArchiverIntact(const std::string& programFolder);

// What an unpacked package may hold, far above any real document: 250,000 entries, 1 GiB in all,
// folders 32 deep.
inline constexpr FolderUsage kPackageLimit{250000, std::uint64_t{1} << 30, 32};

// What the archiver may take for a package, far above any real document.
struct ArchiverLimits {
    FolderUsage unpacked = kPackageLimit;
    // Processor time of each run, the listing and the unpacking: a busy machine slows a run down
    // without making it fail. A 5000-page book needs about 0.2 s, a package of 100,000 empty
    // entries about 7 s.
    std::chrono::seconds processorTime{20};
};

enum class ExtractionResult { Extracted, NotStarted, Failed, TooLarge, Encrypted, TimeLimit };

// Has the archiver in `programFolder` unpack the ZIP package `documentPath`, entries with their
// full paths, into `workFolder`, and waits for it, watching what it writes: once that exceeds
// `limits.unpacked` the archiver is stopped, the folder emptied and the result is TooLarge. A run
// past its processor time is ended, and the result is TimeLimit, the folder emptied as well. The
// document is read once, into memory, before the archiver lists it and unpacks it: both runs read
// those bytes, so a document changed meanwhile changes nothing, and one larger than the
// unpacked package may be is TooLarge unread. A package whose directory lists an encrypted entry
// is not unpacked at all (Encrypted), nor one that lists more entries than `limits.unpacked`
// allows (TooLarge). A document that is not a regular file is Failed, as is a
// `workFolder` that is not a private folder of this user; then nothing is run.
ExtractionResult RunArchiver(const std::string& programFolder, const std::string& workFolder,
                             const std::string& documentPath, const ArchiverLimits& limits = {});

// For the tests: `step` runs whenever the archiver has listed a package and is about to unpack
// it, where they change the document as someone who shares its folder could. Empty: nothing.
void SetBetweenArchiverRuns(std::function<void()> step);

}  // namespace folivant
