/*
 * Builds the user-facing message texts, quoting file and folder names. Extraction outcomes
 * collapse into at most two messages: ForExtraction returns none on success, a specific message
 * when extraction never started, and the generic open failure for every other outcome.
 */
#include "folivant/messages.h"

namespace folivant::messages {
namespace {

// Wraps text in double quotes as it stands; quotes inside the name are not escaped.
std::string Quoted(const std::string& text) {
    return "\"" + text + "\"";
}

// For example, 2 and 5 give "2 of 5 pictures were not copied.".
std::string NotCopiedCount(std::size_t notCopied, std::size_t pictures) {
    return std::to_string(notCopied) + " of " + std::to_string(pictures) +
           " pictures were not copied.";
}

}  // namespace

std::string ExtractNotStarted(const std::string& name) {
    return "Failed to extract the file " + Quoted(name) + ".";
}

std::string OpenFailed(const std::string& name) {
    return "Failed to open the file " + Quoted(name) + ".";
}

std::string ReadFailed(const std::string& name) {
    return "Failed to read file " + Quoted(name) + ".";
}

// Failed, TooLarge, Encrypted and TimeLimit all leave the switch and share the open-failure
// message below; only Extracted yields no message.
std::optional<std::string> ForExtraction(ExtractionResult result, const std::string& name) {
    switch (result) {
        case ExtractionResult::Extracted:
            return std::nullopt;
        case ExtractionResult::NotStarted:
            return ExtractNotStarted(name);
        case ExtractionResult::Failed:
        case ExtractionResult::TooLarge:
        case ExtractionResult::Encrypted:
        case ExtractionResult::TimeLimit:
            break;
    }
    return OpenFailed(name);
}

std::string FileExists(const std::string& path) {
    return "The file " + Quoted(path) + " file already exists. Do you want to overwrite it?";
}

std::string CannotOverwrite(const std::string& path) {
    return "Cannot overwrite file " + Quoted(path) + ".";
}

// `folder` already ends in "/"; "Pictures" follows it directly.
std::string FolderExists(const std::string& folder) {
    return "The folder " + Quoted(folder + "Pictures") +
           " already exists. Do you want to overwrite it?";
}

std::string Saved(const std::string& path) {
    return "Document have saved to " + Quoted(path) + ".";
}

std::string CannotCreateFile(const std::string& path, const std::string& reason) {
    return "Cannot create file " + Quoted(path) + ". " + reason;
}

// `reason` gets its full stop added here, so it should come without one.
std::string PicturesNotCopied(const std::string& picture, const std::string& reason,
                              std::size_t notCopied, std::size_t pictures) {
    return "Cannot copy " + Quoted(picture) + ". " + reason + ". " +
           NotCopiedCount(notCopied, pictures);
}

std::string PictureCopyCancelled(std::size_t notCopied, std::size_t pictures) {
    return "Copying the pictures was cancelled. " + NotCopiedCount(notCopied, pictures);
}

}  // namespace folivant::messages
