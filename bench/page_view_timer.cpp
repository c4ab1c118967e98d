#include "page_view_timer.h"

#include <atomic>
#include <chrono>
#include <filesystem>
#include <memory>
#include <thread>

#include <QDir>
#include <QFileInfo>
#include <QPointer>
#include <QTemporaryDir>
#include <QWebEnginePage>
#include <QWebEngineScript>

#include "EventWait.h"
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
// The largest books take a minute or more to load on a busy machine.
constexpr std::chrono::minutes kLoadWait{10};

// The page runs no scripts of its own; these run in the tool's own world. The paint time comes
// from the page's performance timeline, whose times count from the navigation's start.
const QString kReadPaintTime = QStringLiteral(
    "(function () {"
    "  const paint = performance.getEntriesByName('first-contentful-paint')[0];"
    "  return paint ? paint.startTime : -1;"
    "})()");
// Answered only once the page's layout is up to date.
const QString kReadPageHeight = QStringLiteral("document.documentElement.scrollHeight");

// The time from `start` until a file named `path` exists, watched from a thread of its own:
// the window's thread is busy saving meanwhile. A saved page gets its name only once it is
// whole.
class FileAppearance {
public:
    FileAppearance(const std::string& path, Clock::time_point start)
        : watcher_([this, path, start] { Watch(path, start); }) {}
    ~FileAppearance() { Finish(); }

    std::optional<double> Finish() {
        stop_ = true;
        if (watcher_.joinable()) {
            watcher_.join();
        }
        return ms_;
    }

private:
    void Watch(const std::string& path, Clock::time_point start) {
        for (;;) {
            if (std::filesystem::exists(path)) {
                ms_ = MsSince(start);
                return;
            }
            if (stop_) {
                return;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    }

    std::atomic<bool> stop_{false};
    std::optional<double> ms_;
    std::thread watcher_;
};

}  // namespace

PageViewTimer::PageViewTimer(const QString& programFolder)
    : window_(std::make_unique<TViewForm>(dialogs_, programFolder)), view_(*window_->WebBrowser) {
    window_->show();
}

PageViewTimer::~PageViewTimer() = default;

PageViewTimer::Figures PageViewTimer::Show(const QString& documentPath,
                                           const std::function<void(const QString&)>& keep) {
    Figures figures;
    dialogs_.document = documentPath;
    std::optional<bool> loaded;
    EventWait wait(kLoadWait);
    QObject::connect(&view_, &QWebEngineView::loadFinished, &wait, [&](bool ok) {
        loaded = ok;
        wait.Wake();
    });
    QObject::connect(&view_, &HtmlView::RendererGone, &wait, [&] {
        loaded = false;
        wait.Wake();
    });
    figures.open = Open();  // returns once the view has started to show the page
    const auto start = Clock::now();
    const bool shown = figures.open.outcome == TimedOpen::kShown;
    if (shown) {
        wait.Until([&] { return loaded.has_value(); });
    }
    if (loaded.value_or(false) && Evaluate(kReadPageHeight)) {
        figures.loadedMs = MsSince(start);
        SaveAtOnce(figures);  // the user's command may come the moment the page is there
        figures.paintMs = FirstContentfulPaintMs();
    }
    if (shown) {
        keep(PagePath());
    }
    window_->CloseMenuClick();
    return figures;
}

// The window's messages become the outcome, as in TimedOpen.
OpenFigures PageViewTimer::Open() {
    OpenFigures open;
    dialogs_.lastBox.clear();
    try {
        window_->OpenMenuItemClick();
    } catch (const std::exception& failure) {
        dialogs_.lastBox = ErrorReportBox(QString::fromUtf8(failure.what())).text;
    }
    const double ms = MsSince(dialogs_.documentChosen);
    if (!dialogs_.lastBox.isEmpty()) {
        open.outcome = dialogs_.lastBox.toStdString();
        return open;
    }
    open.outcome = TimedOpen::kShown;
    open.openMs = ms;
    open.htmlBytes = QFileInfo(PagePath()).size();
    return open;
}

QString PageViewTimer::PagePath() const {
    return window_->WorkFolder() + QStringLiteral("content.html");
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
void PageViewTimer::SaveAtOnce(Figures& figures) {
    const QTemporaryDir target;
    dialogs_.saveTarget = QDir(target.path()).filePath(QStringLiteral("page.html"));
    dialogs_.lastBox.clear();
    const auto start = Clock::now();
    FileAppearance page(dialogs_.saveTarget.toStdString(), start);
    window_->SaveAsHTMLMenuItemClick();
    const double ms = MsSince(start);
    const std::optional<double> pageMs = page.Finish();
    const QString saved =
        QString::fromStdString(folivant::messages::Saved(dialogs_.saveTarget.toStdString()));
    if (dialogs_.lastBox == saved) {
        figures.saveMs = ms;
        figures.savedPageMs = pageMs;
    }
}

std::optional<QVariant> PageViewTimer::Evaluate(const QString& script) {
    // Shared with the callback, which the view may still call after the wait has given up.
    struct Query {
        std::optional<QVariant> value;
        QPointer<EventWait> wait;
    };
    const auto query = std::make_shared<Query>();
    EventWait wait(kAnswerWait);
    query->wait = &wait;
    view_.page()->runJavaScript(script, QWebEngineScript::ApplicationWorld,
                                [query](const QVariant& value) {
                                    query->value = value;
                                    if (query->wait) {
                                        query->wait->Wake();
                                    }
                                });
    wait.Until([&query] { return query->value.has_value(); });
    return query->value;
}

void PageViewTimer::Pause(std::chrono::milliseconds time) {
    EventWait(time).Until([] { return false; });
}
