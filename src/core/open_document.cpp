/*
 * Runs the opening of a document in a fixed order: check the archiver, close the current document,
 * claim a private work folder, then unpack the file there and convert its content into the page.
 * Each step reports its own failure to the host and ends the sequence, and the later steps run
 * only when extraction succeeded.
 */
#include "folivant/open_document.h"

#include "folivant/archiver.h"
#include "folivant/conversion.h"
#include "folivant/messages.h"
#include "folivant/page_file.h"
#include "folivant/stylesheet.h"
#include "folivant/workspace.h"

namespace folivant {
namespace {

// Everything after the last slash, or the whole path when there is none: "/a/b.fb2" gives "b.fb2".
std::string FileName(const std::string& path) {
    return path.substr(path.find_last_of('/') + 1);
}

// The wait cursor on every path out of the long part of Open.
class BusyWhile {
public:
    explicit BusyWhile(OpenHost& host) : host_(host) { host_.ShowBusy(true); }
    ~BusyWhile() { host_.ShowBusy(false); }
    BusyWhile(const BusyWhile&) = delete;
    BusyWhile& operator=(const BusyWhile&) = delete;

private:
    OpenHost& host_;
};

}  // namespace

void OpenDocument(OpenHost& host, const std::string& programFolder,
                  const std::string& documentPath) {
    // Checked before CloseDocument, so a damaged installation leaves the current document open.
    if (!CheckTools(programFolder, host)) {
        return;
    }
    host.CloseDocument();
    const OpenedDocument document{documentPath, FileName(documentPath), MakeTempName("temp") + "/"};
    // A name that someone else claimed meanwhile is theirs: never unpacked into, never deleted.
    if (!CreateWorkFolder(document.workFolder)) {
        host.ShowError(messages::OpenFailed(document.name));
        return;
    }
    host.NameDocument(document);
    // Declared after NameDocument, so the wait cursor covers only extraction and conversion and is
    // cleared on any return or exception.
    const BusyWhile busy(host);
    if (ExtractDocument(programFolder, document, host)) {
        ConvertDocument(document, host);
    }
}

bool CheckTools(const std::string& programFolder, OpenHost& host) {
    const bool intact = ArchiverIntact(programFolder);
    if (!intact) {
        host.ShowError(messages::kToolsDamaged);
    }
    return intact;
}

bool ExtractDocument(const std::string& programFolder, const OpenedDocument& document,
                     OpenHost& host) {
    const auto failure = messages::ForExtraction(
        RunArchiver(programFolder, document.workFolder, document.path), document.name);
    if (failure) {
        host.ShowError(*failure);
        return false;
    }
    host.Reached(OpenStep::Extracted);
    return true;
}

bool ConvertDocument(const OpenedDocument& document, OpenHost& host) {
    try {
        PageFile page(document.PagePath());
        // Any std::exception from reading the stylesheet, converting or committing the page lands
        // in the catch, and the page is committed only after the whole conversion succeeded.
        ConvertContentFile(document.ContentPath(), LoadStylesheet(), page);
        host.Reached(OpenStep::Converted);
        page.Commit();
        host.ShowPage();
        return true;
    } catch (const std::exception& failure) {
        host.ConversionFailed(failure);
        host.ShowError(messages::ReadFailed(document.name));
        return false;
    }
}

}  // namespace folivant
