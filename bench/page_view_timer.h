#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

#include <QString>
#include <QVariant>

#include "UserDialogs.h"
#include "timed_open.h"

class HtmlView;
class TViewForm;

// Opens documents in an offscreen window, the program's own, through its commands, and times
// what the user waits for: the Open, the page in the view, and Save As HTML of it.
class PageViewTimer {
public:
    struct Figures {
        // The window's Open: how it ended and how long it took, its steps not timed apart.
        OpenFigures open;
        std::optional<double> paintMs;   // navigation to first contentful paint
        std::optional<double> loadedMs;  // navigation to the end of loading, the page laid out
        // File > "Save As HTML..." given the moment the page has loaded: all of it, and until
        // the page was written (before the pictures are copied).
        std::optional<double> saveMs;
        std::optional<double> savedPageMs;
    };

    explicit PageViewTimer(const QString& programFolder);
    ~PageViewTimer();

    // File > "Open..." of `documentPath` (a full path), then Save As HTML, then File > "Close";
    // `keep` is given the shown page's file before it goes.
    Figures Show(const QString& documentPath, const std::function<void(const QString&)>& keep);

private:
    using Clock = std::chrono::steady_clock;

    OpenFigures Open();
    QString PagePath() const;
    std::optional<double> FirstContentfulPaintMs();
    void SaveAtOnce(Figures& figures);
    // The value of `script`, run in the tool's own world of the shown page.
    std::optional<QVariant> Evaluate(const QString& script);
    static void Pause(std::chrono::milliseconds time);

    // Answers the window as a user who opens one document and saves it would.
    class AnsweringDialogs : public UserDialogs {
    public:
        QString document;
        QString saveTarget;
        QString lastBox;
        Clock::time_point documentChosen;

        bool ShowBox(const MessageBoxSpec& box) override {
            lastBox = box.text;
            return true;  // Yes, replace what is there
        }
        std::optional<QString> ChooseFile(const FileDialogSettings& settings) override {
            if (settings.mode != FileDialogSettings::Mode::Open) {
                return saveTarget;
            }
            documentChosen = Clock::now();
            return document;
        }
        bool SetUpPrinter(QPrinter&) override { return false; }  // prints nothing
    };

    AnsweringDialogs dialogs_;
    std::unique_ptr<TViewForm> window_;
    HtmlView& view_;
};
