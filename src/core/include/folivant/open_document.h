#pragma once

#include <exception>
#include <string>

namespace folivant {

// The document one Open is about. Paths are in the file system's encoding; the workspace folder
// ends in "/".
struct OpenedDocument {
    std::string path;        // the chosen file, a full path
    std::string name;        // its file name without the folder, for the messages
    std::string workFolder;  // the private folder it is unpacked into

    std::string ContentPath() const { return workFolder + "content.xml"; }
    std::string PagePath() const { return workFolder + "content.html"; }
};

// Where an Open has got to, for a host that follows it (the benchmark times the steps).
enum class OpenStep {
    Extracted,  // the package is unpacked
    Converted,  // content.xml is converted; completing the page file follows
};

// The program around an Open (the window, the benchmark, a test): what only it can do.
class OpenHost {
public:
    virtual ~OpenHost() = default;

    // The previous document goes: its page, its caption and its workspace folder.
    virtual void CloseDocument() = 0;
    // From here on the document state names `document`, whatever happens next.
    virtual void NameDocument(const OpenedDocument& document) = 0;
    // The wait cursor, on while the document is unpacked and converted.
    virtual void ShowBusy(bool busy) = 0;
    // A step's message for the user; Open stops after it.
    virtual void ShowError(const std::string& message) = 0;
    // The page is complete under its name: the host shows it.
    virtual void ShowPage() = 0;

    // What stopped a conversion; the user sees only the conversion's message.
    virtual void ConversionFailed(const std::exception& failure) { (void)failure; }
    virtual void Reached(OpenStep step) { (void)step; }
};

// File > "Open..." after the dialog, for `documentPath` (a full path), with the archiver in
// `programFolder`: the steps below in their order. The workspace folder is a fresh private
// folder; when it cannot be made, Open ends with the open failure's message and the document
// state never names that folder.
void OpenDocument(OpenHost& host, const std::string& programFolder,
                  const std::string& documentPath);

// The steps. Each reports its failure through `host` and returns false.
// The archiver in `programFolder` is there and is the one installed with the program; when not,
// nothing has changed.
bool CheckTools(const std::string& programFolder, OpenHost& host);
// The archiver unpacks the whole package into the workspace folder.
bool ExtractDocument(const std::string& programFolder, const OpenedDocument& document,
                     OpenHost& host);
// content.xml converted with the embedded stylesheet into content.html beside it, which appears
// complete or not at all; then the host shows it.
bool ConvertDocument(const OpenedDocument& document, OpenHost& host);

}  // namespace folivant
