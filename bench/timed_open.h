#pragma once

#include <optional>
#include <string>

#include <QString>

// What one File > "Open..." did, step by step; a step that did not run has no time.
struct OpenFigures {
    // "shown", or the message text the window would show.
    std::string outcome;
    std::optional<double> extractMs;  // tool check, workspace folder and archiver run
    // Stylesheet, parse and transformation; the page is written to its file as it is made.
    std::optional<double> convertMs;
    std::optional<double> writeMs;  // completing content.html: the last piece, close and rename
    std::optional<long long> htmlBytes;
};

// Runs, without the window, the core calls that File > "Open..." makes for `documentPath` (a full
// path, as the open dialog gives it), in the same order and with the same messages. The workspace
// folder lives until the object goes, as it does until Close in the window.
class TimedOpen {
public:
    TimedOpen(const QString& programFolder, const QString& documentPath);
    ~TimedOpen();
    TimedOpen(const TimedOpen&) = delete;
    TimedOpen& operator=(const TimedOpen&) = delete;

    const OpenFigures& Figures() const { return figures_; }
    bool Shown() const { return figures_.outcome == kShown; }
    // content.html in the workspace folder; only there when the document was shown.
    QString PagePath() const { return workFolder_ + QStringLiteral("content.html"); }

    static constexpr const char* kShown = "shown";

private:
    void Run(const QString& programFolder, const QString& documentPath);
    bool ExtractDocument(const QString& programFolder, const QString& documentPath);
    void ConvertDocument();

    QString documentName_;
    QString workFolder_;
    OpenFigures figures_;
};
