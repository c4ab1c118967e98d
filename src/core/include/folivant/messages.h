#pragma once

#include <cstddef>
#include <optional>
#include <string>

#include "folivant/archiver.h"

// The texts the program shows, in one place: the window shows them and the benchmark reports
// them. `name` is a document's file name without its folder, `path` a full path.
namespace folivant::messages {

inline constexpr const char* kToolsDamaged = "Some files are error, please reinstall.";
inline constexpr const char* kDocumentNotLoaded = "Document not loaded.";
inline constexpr const char* kSaveFailed = "SaveAs HTML fail!";
inline constexpr const char* kCannotCreatePictures = "Cannot create \"Pictures\" folder.";
inline constexpr const char* kPrintFailed = "The document could not be printed.";
inline constexpr const char* kViewStopped =
    "The document view stopped, and the document was closed.";

std::string ExtractNotStarted(const std::string& name);
std::string OpenFailed(const std::string& name);
std::string ReadFailed(const std::string& name);
// The message for an archiver run that did not extract the document.
std::optional<std::string> ForExtraction(ExtractionResult result, const std::string& name);

std::string FileExists(const std::string& path);
std::string CannotOverwrite(const std::string& path);
// Without a final full stop: the default error report adds it.
std::string CannotCreateFile(const std::string& path, const std::string& reason);
std::string FolderExists(const std::string& folder);
std::string Saved(const std::string& path);
// `picture` is the first picture at the target that could not be copied.
std::string PicturesNotCopied(const std::string& picture, const std::string& reason,
                              std::size_t notCopied, std::size_t pictures);
std::string PictureCopyCancelled(std::size_t notCopied, std::size_t pictures);

}  // namespace folivant::messages
