#pragma once

#include <chrono>
#include <memory>
#include <optional>

#include <QString>

#include "UserDialogs.h"

class HtmlView;
class TViewForm;

// Shows pages in the view of an offscreen window, the program's own, and times them.
class PageViewTimer {
public:
    struct Figures {
        std::optional<double> paintMs;   // navigation to first contentful paint
        std::optional<double> loadedMs;  // navigation to the view's report that it loaded
    };

    explicit PageViewTimer(const QString& programFolder);
    ~PageViewTimer();

    // Navigates to the page file at `path` and waits until it has loaded and painted.
    Figures Show(const QString& path);
    // The blank page, as Close shows it; waits until it is shown.
    void ShowBlank();

private:
    bool NavigateAndWait(const QString& urlOrPath);
    std::optional<double> FirstContentfulPaintMs();
    std::optional<double> QueryPaintTime();
    static void Pause(std::chrono::milliseconds time);

    // The window asks nothing while it only shows pages.
    class NoDialogs : public UserDialogs {
    public:
        bool ShowBox(const MessageBoxSpec&) override { return false; }
        std::optional<QString> ChooseFile(const FileDialogSettings&) override { return {}; }
    };

    NoDialogs dialogs_;
    std::unique_ptr<TViewForm> window_;
    HtmlView& view_;
};
