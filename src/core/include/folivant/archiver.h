#pragma once

#include <array>
#include <cstdint>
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

enum class ExtractionResult { Extracted, NotStarted, Failed, TooLarge };

// Has the archiver in `programFolder` unpack the ZIP package `documentPath`, entries with their
// full paths, into `workFolder`, and waits for it without a time limit, watching what it writes:
// once that exceeds `limit` the archiver is stopped, the folder emptied and the result is
// TooLarge. `workFolder` must be a private folder of this user; otherwise nothing is run and the
// result is Failed.
ExtractionResult RunArchiver(const std::string& programFolder, const std::string& workFolder,
                             const std::string& documentPath,
                             const FolderUsage& limit = kPackageLimit);

}  // namespace folivant
