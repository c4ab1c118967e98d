#include "timed_open.h"

#include <exception>

#include <QFileInfo>

#include "LocalPaths.h"
#include "UserDialogs.h"
#include "folivant/workspace.h"

TimedOpen::TimedOpen(const QString& programFolder, const QString& documentPath)
    : programFolder_(LocalPath(programFolder)) {
    try {
        folivant::OpenDocument(*this, LocalPath(documentPath));
    } catch (const std::exception& failure) {
        // What the window's default error report would show.
        figures_.outcome = ErrorReportBox(QString::fromUtf8(failure.what())).text.toStdString();
    }
}

// The Close: the workspace folder goes with everything in it.
TimedOpen::~TimedOpen() {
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

bool TimedOpen::CheckTools() {
    return folivant::CheckTools(programFolder_, *this);
}

void TimedOpen::NameDocument(const folivant::OpenedDocument& document) {
    document_ = document;
}

bool TimedOpen::ExtractDocument() {
    const bool extracted = folivant::ExtractDocument(programFolder_, document_, *this);
    figures_.extractMs = MsSince(start_);
    return extracted;
}

bool TimedOpen::ConvertDocument() {
    const Clock::time_point start = Clock::now();
    if (!folivant::ConvertDocument(document_, *this)) {
        return false;
    }
    figures_.convertMs = std::chrono::duration<double, std::milli>(converted_ - start).count();
    figures_.writeMs = MsSince(converted_);
    figures_.outcome = kShown;
    figures_.htmlBytes = QFileInfo(PagePath()).size();
    return true;
}

void TimedOpen::ShowError(const std::string& message) {
    figures_.outcome = message;
}

void TimedOpen::PageConverted() {
    converted_ = Clock::now();
}
