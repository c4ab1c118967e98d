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

// The program around an Open: the window, the benchmark, a test. OpenDocument calls the named
// steps in the order below; a host runs each step's work with the function of the same name in
// this header and may do more around it (the window shows the page, the benchmark times).
class OpenHost {
public:
    virtual ~OpenHost() = default;

    // False after its message: Open stops before anything has changed.
    virtual bool CheckTools() = 0;
    // The previous document goes: its page, its caption and its workspace folder.
    virtual void CloseDocument() = 0;
    // From here on the document state names `document`, whatever happens next.
    virtual void NameDocument(const OpenedDocument& document) = 0;
    // The wait cursor, on while the document is unpacked and converted.
    virtual void ShowBusy(bool busy) = 0;
    // False after its message; Open stops.
    virtual bool ExtractDocument() = 0;
    virtual bool ConvertDocument() = 0;

    // A step's message for the user; Open stops after it.
    virtual void ShowError(const std::string& message) = 0;
    // What stopped a conversion; the user sees only the conversion's message.
    virtual void ConversionFailed(const std::exception& failure) { (void)failure; }
    // The page is converted; completing its file under its name follows.
    virtual void PageConverted() {}
};

// File > "Open..." after the dialog, for `documentPath` (a full path). The workspace folder is a
// fresh private folder; when it cannot be made, Open ends with the open failure's message and the
// document state never names that folder.
void OpenDocument(OpenHost& host, const std::string& documentPath);

// The steps' work. Each reports its failure through `host` and returns false.
// The archiver in `programFolder` is there and is the one installed with the program.
bool CheckTools(const std::string& programFolder, OpenHost& host);
// The archiver unpacks the whole package into the workspace folder.
bool ExtractDocument(const std::string& programFolder, const OpenedDocument& document,
                     OpenHost& host);
// content.xml converted with the embedded stylesheet into content.html beside it, which appears
// complete or not at all.
bool ConvertDocument(const OpenedDocument& document, OpenHost& host);

}  // namespace folivant
