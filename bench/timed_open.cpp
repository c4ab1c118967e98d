/*
 * Times one document's open by serving as the core's OpenHost. start_ is set as the object is
 * built, just before OpenDocument runs; Reached marks the ends of extraction and conversion, and
 * ShowPage takes the write time from the last mark and the whole from start_. A ShowError message,
 * or an exception turned into the window's error text, becomes the outcome instead of kShown. The
 * folder NameDocument names is deleted with the object.
 */
#include "timed_open.h"

#include <exception>

#include <QFileInfo>

#include "LocalPaths.h"
#include "UserDialogs.h"
#include "folivant/workspace.h"

TimedOpen::TimedOpen(const QString& programFolder, const QString& documentPath) {
    try {
        folivant::OpenDocument(*this, LocalPath(programFolder), LocalPath(documentPath));
    } catch (const std::exception& failure) {
        // What the window's default error report would show.
        figures_.outcome = ErrorReportBox(QString::fromUtf8(failure.what())).text.toStdString();
    }
}

// The Close: the workspace folder goes with everything in it.
TimedOpen::~TimedOpen() {
    // Empty when the open failed before a document was named, so nothing is deleted then.
    if (!document_.workFolder.empty()) {
        folivant::DeleteFolder(document_.workFolder);
    }
}

QString TimedOpen::PagePath() const {
    return FromLocalPath(document_.PagePath());
}

double TimedOpen::MsSince(Clock::time_point start) {
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

void TimedOpen::NameDocument(const folivant::OpenedDocument& document) {
    document_ = document;
}

void TimedOpen::ShowError(const std::string& message) {
    figures_.outcome = message;
}

void TimedOpen::Reached(folivant::OpenStep step) {
    switch (step) {
        case folivant::OpenStep::Extracted:
            extracted_ = Clock::now();
            figures_.extractMs = MsSince(start_);
            break;
        case folivant::OpenStep::Converted:
            converted_ = Clock::now();
            figures_.convertMs = MsSince(extracted_);
            break;
    }
}

void TimedOpen::ShowPage() {
    figures_.writeMs = MsSince(converted_);
    figures_.openMs = MsSince(start_);
    figures_.outcome = kShown;
    figures_.htmlBytes = QFileInfo(PagePath()).size();
}
