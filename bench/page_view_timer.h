#pragma once

#include <chrono>
#include <optional>

#include <QString>

#include "HtmlView.h"

// Shows pages in an offscreen view set up as the window's view is, and times them.
class PageViewTimer {
public:
    struct Figures {
        std::optional<double> paintMs;   // navigation to first contentful paint
        std::optional<double> loadedMs;  // navigation to the view's report that it loaded
    };

    PageViewTimer();

    // Navigates to the page file at `path` and waits until it has loaded and painted.
    Figures Show(const QString& path);
    // The blank page, as Close shows it; waits until it is shown.
    void ShowBlank();

private:
    bool NavigateAndWait(const QString& urlOrPath);
    std::optional<double> FirstContentfulPaintMs();
    std::optional<double> QueryPaintTime();
    static void Pause(std::chrono::milliseconds time);

    HtmlView view_;
};
