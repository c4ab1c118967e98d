#pragma once

#include <chrono>
#include <memory>
#include <optional>

#include <QString>
#include <QVariant>

#include "UserDialogs.h"

class HtmlView;
class TViewForm;

// Opens documents in an offscreen window, the program's own, through its commands, and times
// what the user waits for: the page in the view, and Save As HTML of it.
class PageViewTimer {
public:
    struct Figures {
        std::optional<double> paintMs;   // navigation to first contentful paint
        std::optional<double> loadedMs;  // navigation to the end of loading, the page laid out
        // File > "Save As HTML..." given the moment the page has loaded: all of it, and until
        // the page was written (before the pictures are copied).
        std::optional<double> saveMs;
        std::optional<double> savedPageMs;
    };

    explicit PageViewTimer(const QString& programFolder);
    ~PageViewTimer();

    // File > "Open..." of `documentPath` (a full path), then Save As HTML, then File > "Close".
    Figures Show(const QString& documentPath);

private:
    bool WaitUntilLoaded();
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

        bool ShowBox(const MessageBoxSpec& box) override {
            lastBox = box.text;
            return true;  // Yes, replace what is there
        }
        std::optional<QString> ChooseFile(const FileDialogSettings& settings) override {
            return settings.mode == FileDialogSettings::Mode::Open ? document : saveTarget;
        }
        bool SetUpPrinter(QPrinter&) override { return false; }  // prints nothing
    };

    AnsweringDialogs dialogs_;
    std::unique_ptr<TViewForm> window_;
    HtmlView& view_;
};
