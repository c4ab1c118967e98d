#include "page_view_timer.h"

#include <chrono>
#include <memory>

#include <QEventLoop>
#include <QTimer>
#include <QWebEnginePage>
#include <QWebEngineScript>

#include "HtmlView.h"
#include "ViewForms.h"

namespace {

// A page without text never paints contentfully; the wait for it ends here.
constexpr std::chrono::milliseconds kPaintWait{5000};
constexpr std::chrono::milliseconds kPaintPoll{20};

// The page runs no scripts of its own; this one runs in the tool's own world and reads the
// page's performance timeline, whose times count from the navigation's start.
const QString kReadPaintTime = QStringLiteral(
    "(function () {"
    "  const paint = performance.getEntriesByName('first-contentful-paint')[0];"
    "  return paint ? paint.startTime : -1;"
    "})()");

}  // namespace

PageViewTimer::PageViewTimer(const QString& programFolder)
    : window_(std::make_unique<TViewForm>(dialogs_, programFolder)), view_(*window_->WebBrowser) {
    window_->show();
}

PageViewTimer::~PageViewTimer() = default;

PageViewTimer::Figures PageViewTimer::Show(const QString& path) {
    const auto start = std::chrono::steady_clock::now();
    Figures figures;
    if (!NavigateAndWait(path)) {
        return figures;
    }
    figures.loadedMs =
        std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    figures.paintMs = FirstContentfulPaintMs();
    return figures;
}

void PageViewTimer::ShowBlank() {
    NavigateAndWait(QStringLiteral("about:blank"));
}

// False when the view could not load the page (its renderer ended, or it reported a failure).
bool PageViewTimer::NavigateAndWait(const QString& urlOrPath) {
    bool loaded = false;
    QEventLoop loop;
    const auto finished =
        QObject::connect(&view_, &QWebEngineView::loadFinished, &loop, [&](bool ok) {
            loaded = ok;
            loop.quit();
        });
    const auto ended = QObject::connect(&view_, &HtmlView::RendererGone, &loop, &QEventLoop::quit);
    view_.Navigate(urlOrPath);
    loop.exec();
    QObject::disconnect(finished);
    QObject::disconnect(ended);
    return loaded;
}

std::optional<double> PageViewTimer::FirstContentfulPaintMs() {
    const auto deadline = std::chrono::steady_clock::now() + kPaintWait;
    while (std::chrono::steady_clock::now() < deadline) {
        if (const auto paintMs = QueryPaintTime()) {
            return paintMs;
        }
        Pause(kPaintPoll);
    }
    return std::nullopt;
}

std::optional<double> PageViewTimer::QueryPaintTime() {
    // Shared with the callback, which the view may still call after the wait has given up.
    struct Query {
        std::optional<double> paintMs;
        QEventLoop* loop = nullptr;
    };
    const auto query = std::make_shared<Query>();
    QEventLoop loop;
    query->loop = &loop;
    view_.page()->runJavaScript(kReadPaintTime, QWebEngineScript::ApplicationWorld,
                                [query](const QVariant& value) {
                                    bool isNumber = false;
                                    const double paintMs = value.toDouble(&isNumber);
                                    if (isNumber && paintMs >= 0) {
                                        query->paintMs = paintMs;
                                    }
                                    if (query->loop != nullptr) {
                                        query->loop->quit();
                                    }
                                });
    QTimer::singleShot(kPaintWait, &loop, &QEventLoop::quit);
    loop.exec();
    query->loop = nullptr;
    return query->paintMs;
}

void PageViewTimer::Pause(std::chrono::milliseconds time) {
    QEventLoop loop;
    QTimer::singleShot(time, &loop, &QEventLoop::quit);
    loop.exec();
}
