#pragma once

#include <chrono>
#include <optional>
#include <string>

#include <QString>

#include "folivant/open_document.h"

// What one File > "Open..." did, step by step (the window's Open only as a whole); a step that
// did not run has no time.
struct OpenFigures {
    // "shown", or the message text the window would show.
    std::string outcome;
    std::optional<double> extractMs;  // tool check, workspace folder and archiver run
    // Stylesheet, parse and transformation; the page is written to its file as it is made.
    std::optional<double> convertMs;
    std::optional<double> writeMs;  // completing content.html: the last piece, close and rename
    // From the dialog's answer until the view was given the page: the steps above together.
    std::optional<double> openMs;
    std::optional<long long> htmlBytes;
};

// Runs File > "Open..." for `documentPath` (a full path, as the open dialog gives it) through the
// core's Open, as the window does, and times its steps; the window's messages become the outcome.
// Nothing is open before. The workspace folder lives until the object goes, as it does until
// Close in the window.
class TimedOpen : private folivant::OpenHost {
public:
    TimedOpen(const QString& programFolder, const QString& documentPath);
    ~TimedOpen() override;
    TimedOpen(const TimedOpen&) = delete;
    TimedOpen& operator=(const TimedOpen&) = delete;

    const OpenFigures& Figures() const { return figures_; }
    bool Shown() const { return figures_.outcome == kShown; }
    // content.html in the workspace folder; only there when the document was shown.
    QString PagePath() const;

    static constexpr const char* kShown = "shown";

private:
    using Clock = std::chrono::steady_clock;
    static double MsSince(Clock::time_point start);

    void CloseDocument() override {}
    void NameDocument(const folivant::OpenedDocument& document) override;
    void ShowBusy(bool) override {}
    void ShowError(const std::string& message) override;
    void ShowPage() override;
    void Reached(folivant::OpenStep step) override;

    folivant::OpenedDocument document_;
    Clock::time_point start_ = Clock::now();
    Clock::time_point extracted_;
    Clock::time_point converted_;
    OpenFigures figures_;
};
