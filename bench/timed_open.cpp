#include "timed_open.h"

#include <chrono>
#include <exception>

#include <QFile>
#include <QFileInfo>

#include "LocalPaths.h"
#include "UserDialogs.h"
#include "folivant/archiver.h"
#include "folivant/conversion.h"
#include "folivant/messages.h"
#include "folivant/page_file.h"
#include "folivant/stylesheet.h"
#include "folivant/workspace.h"

namespace messages = folivant::messages;

namespace {

class Stopwatch {
public:
    double ElapsedMs() const {
        return std::chrono::duration<double, std::milli>(Clock::now() - start_).count();
    }

private:
    using Clock = std::chrono::steady_clock;
    Clock::time_point start_ = Clock::now();
};

}  // namespace

TimedOpen::TimedOpen(const QString& programFolder, const QString& documentPath)
    : documentName_(documentPath.mid(documentPath.lastIndexOf(QLatin1Char('/')) + 1)) {
    try {
        Run(programFolder, documentPath);
    } catch (const std::exception& failure) {
        // What the window's default error report would show.
        figures_.outcome = ErrorReportBox(QString::fromUtf8(failure.what())).text.toStdString();
    }
}

// The Close: the workspace folder goes with everything in it.
TimedOpen::~TimedOpen() {
    if (!workFolder_.isEmpty()) {
        folivant::DeleteFolder(LocalPath(workFolder_));
    }
}

void TimedOpen::Run(const QString& programFolder, const QString& documentPath) {
    const Stopwatch extraction;
    const bool extracted = ExtractDocument(programFolder, documentPath);
    figures_.extractMs = extraction.ElapsedMs();
    if (extracted) {
        ConvertDocument();
    }
}

bool TimedOpen::ExtractDocument(const QString& programFolder, const QString& documentPath) {
    if (!folivant::ArchiverIntact(LocalPath(programFolder))) {
        figures_.outcome = messages::kToolsDamaged;
        return false;
    }
    workFolder_ = WithTrailingSlash(FromLocalPath(folivant::MakeTempName("temp")));
    folivant::CreateWorkFolder(LocalPath(workFolder_));
    const auto failure = messages::ForExtraction(
        folivant::RunArchiver(LocalPath(programFolder), LocalPath(workFolder_),
                              LocalPath(documentPath)),
        documentName_.toStdString());
    if (failure) {
        figures_.outcome = *failure;
    }
    return !failure;
}

void TimedOpen::ConvertDocument() {
    try {
        const Stopwatch conversion;
        folivant::PageFile page(LocalPath(PagePath()));
        folivant::ConvertContentFile(LocalPath(workFolder_ + QStringLiteral("content.xml")),
                                     folivant::LoadStylesheet(), page);
        figures_.convertMs = conversion.ElapsedMs();
        const Stopwatch writing;
        page.Commit();
        figures_.writeMs = writing.ElapsedMs();
    } catch (const std::exception&) {
        figures_.outcome = messages::ReadFailed(documentName_.toStdString());
        return;
    }
    figures_.outcome = kShown;
    figures_.htmlBytes = QFileInfo(PagePath()).size();
}
