#include "page_view_timer.h"

#include <chrono>
#include <memory>

#include <QDir>
#include <QEventLoop>
#include <QTemporaryDir>
#include <QTimer>
#include <QWebEnginePage>
#include <QWebEngineScript>

#include "HtmlView.h"
#include "ViewForms.h"
#include "folivant/messages.h"

namespace {

using Clock = std::chrono::steady_clock;

double MsSince(Clock::time_point start) {
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// A page without text never paints contentfully; the wait for it ends here.
constexpr std::chrono::milliseconds kPaintWait{5000};
constexpr std::chrono::milliseconds kPaintPoll{20};
constexpr std::chrono::seconds kAnswerWait{60};

// The page runs no scripts of its own; these run in the tool's own world. The paint time comes
// from the page's performance timeline, whose times count from the navigation's start.
const QString kReadPaintTime = QStringLiteral(
    "(function () {"
    "  const paint = performance.getEntriesByName('first-contentful-paint')[0];"
    "  return paint ? paint.startTime : -1;"
    "})()");
// Answered only once the page's layout is up to date.
const QString kReadPageHeight = QStringLiteral("document.documentElement.scrollHeight");

}  // namespace

PageViewTimer::PageViewTimer(const QString& programFolder)
    : window_(std::make_unique<TViewForm>(dialogs_, programFolder)), view_(*window_->WebBrowser) {
    window_->show();
}

PageViewTimer::~PageViewTimer() = default;

PageViewTimer::Figures PageViewTimer::Show(const QString& documentPath) {
    Figures figures;
    dialogs_.document = documentPath;
    bool loaded = false;
    QEventLoop loop;
    const auto finished =
        QObject::connect(&view_, &QWebEngineView::loadFinished, &loop, [&](bool ok) {
            loaded = ok;
            loop.quit();
        });
    const auto ended = QObject::connect(&view_, &HtmlView::RendererGone, &loop, &QEventLoop::quit);
    window_->OpenMenuItemClick();  // returns once the view has started to show the page
    const auto start = Clock::now();
    if (!window_->DocumentPath().isEmpty()) {
        loop.exec();
    }
    QObject::disconnect(finished);
    QObject::disconnect(ended);
    if (loaded && Evaluate(kReadPageHeight)) {
        figures.loadedMs = MsSince(start);
        figures.paintMs = FirstContentfulPaintMs();
        figures.saveMs = SaveMs();
    }
    window_->CloseMenuClick();
    return figures;
}

std::optional<double> PageViewTimer::FirstContentfulPaintMs() {
    const auto deadline = Clock::now() + kPaintWait;
    while (Clock::now() < deadline) {
        const std::optional<QVariant> value = Evaluate(kReadPaintTime);
        bool isNumber = false;
        const double paintMs = value ? value->toDouble(&isNumber) : -1;
        if (isNumber && paintMs >= 0) {
            return paintMs;
        }
        Pause(kPaintPoll);
    }
    return std::nullopt;
}

// Into a fresh folder, so that the window asks nothing and copies every picture.
std::optional<double> PageViewTimer::SaveMs() {
    const QTemporaryDir target;
    dialogs_.saveTarget = QDir(target.path()).filePath(QStringLiteral("page.html"));
    dialogs_.lastBox.clear();
    const auto start = Clock::now();
    window_->SaveAsHTMLMenuItemClick();
    const double ms = MsSince(start);
    const QString saved =
        QString::fromStdString(folivant::messages::Saved(dialogs_.saveTarget.toStdString()));
    return dialogs_.lastBox == saved ? std::optional(ms) : std::nullopt;
}

std::optional<QVariant> PageViewTimer::Evaluate(const QString& script) {
    // Shared with the callback, which the view may still call after the wait has given up.
    struct Query {
        std::optional<QVariant> value;
        QEventLoop* loop = nullptr;
    };
    const auto query = std::make_shared<Query>();
    QEventLoop loop;
    query->loop = &loop;
    view_.page()->runJavaScript(script, QWebEngineScript::ApplicationWorld,
                                [query](const QVariant& value) {
                                    query->value = value;
                                    if (query->loop != nullptr) {
                                        query->loop->quit();
                                    }
                                });
    QTimer::singleShot(kAnswerWait, &loop, &QEventLoop::quit);
    loop.exec();
    query->loop = nullptr;
    return query->value;
}

void PageViewTimer::Pause(std::chrono::milliseconds time) {
    QEventLoop loop;
    QTimer::singleShot(time, &loop, &QEventLoop::quit);
    loop.exec();
}
