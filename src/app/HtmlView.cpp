#include "HtmlView.h"

#include <algorithm>
#include <array>
#include <cstdlib>
#include <memory>

#include <fcntl.h>

#include <QAction>
#include <QContextMenuEvent>
#include <QCoreApplication>
#include <QDesktopServices>
#include <QEventLoop>
#include <QMenu>
#include <QPointer>
#include <QTimer>
#include <QUrlQuery>
#include <QWebEngineContextMenuRequest>
#include <QWebEngineHistory>
#include <QWebEngineLoadingInfo>
#include <QWebEngineNewWindowRequest>
#include <QWebEnginePage>
#include <QWebEngineProfile>
#include <QWebEngineScript>
#include <QWebEngineScriptCollection>
#include <QWebEngineSettings>
#include <QWebEngineUrlRequestInterceptor>

#include "LocalPaths.h"
#include "SandboxCheck.h"

namespace {

const std::string kBlankPage = "about:blank";

// `path` with every link and "." or ".." resolved; empty when there is no such entry.
std::string CanonicalPath(const std::string& path) {
    const std::unique_ptr<char, decltype(&std::free)> resolved(::realpath(path.c_str(), nullptr),
                                                               &std::free);
    return resolved ? std::string(resolved.get()) : std::string();
}

// An animated picture would keep a processor busy for as long as the page is shown: the engine
// shows the first frame of each. It reads its switches once, as it starts, from the flags variable
// when that is set and else from the program's arguments; the variable, with the switch added,
// then stands for both.
void ShowFirstFramesOnly() {
    const QString firstFramesOnly = QStringLiteral("--blink-settings=imageAnimationPolicy=2");
    SandboxSetting engine;
    if (qEnvironmentVariableIsSet("QTWEBENGINE_CHROMIUM_FLAGS")) {
        engine.chromiumFlags = qEnvironmentVariable("QTWEBENGINE_CHROMIUM_FLAGS");
    }
    engine.arguments = QCoreApplication::arguments();
    const QStringList switches = EngineSwitches(engine);
    if (!switches.contains(firstFramesOnly)) {
        qputenv("QTWEBENGINE_CHROMIUM_FLAGS",
                (QStringList(switches) << firstFramesOnly).join(QLatin1Char(' ')).toLocal8Bit());
    }
}

// The first profile starts the engine.
QWebEngineProfile* NewProfile(QObject* parent) {
    ShowFirstFramesOnly();
    return new QWebEngineProfile(parent);  // off the record
}

}  // namespace

// Pictures and other resources come from the page's own folder (the unpacked package) only: a
// page may name any file or address, and the view must neither read nor fetch it.
class HtmlView::PageFolderRequestsOnly : public QWebEngineUrlRequestInterceptor {
public:
    using QWebEngineUrlRequestInterceptor::QWebEngineUrlRequestInterceptor;

    // The canonical folder whose files may be loaded; empty allows no file at all.
    void AllowFolder(const std::string& folder) { folder_ = folder; }

    void interceptRequest(QWebEngineUrlRequestInfo& info) override {
        info.block(!Allowed(info.requestUrl()));
    }

private:
    bool Allowed(const QUrl& url) const {
        const QString scheme = url.scheme();
        if (scheme == QLatin1String("about") || scheme == QLatin1String("data")) {
            return true;
        }
        // Links resolved, so that no link inside the folder can lead out of it.
        return scheme == QLatin1String("file") && !folder_.empty() &&
               CanonicalPath(LocalPath(url.toLocalFile())).rfind(folder_ + '/', 0) == 0;
    }

    std::string folder_;
};

namespace {

// A large page takes seconds to load; one that has not loaded by then never will.
constexpr std::chrono::minutes kLoadLimit{5};
// A loaded page's markup comes within a second or two from a working renderer.
constexpr std::chrono::seconds kMarkupLimit{30};
// Far longer than a frame takes to be drawn, also on a busy machine.
constexpr std::chrono::seconds kRetiredPageLife{2};
// A renderer that shows a page and then ends within this time would end again.
constexpr std::chrono::seconds kShownAgainTrial{10};

bool IsWithinPage(const QUrl& url, const QUrl& page) {
    return url.hasFragment() &&
           url.adjusted(QUrl::RemoveFragment) == page.adjusted(QUrl::RemoveFragment);
}

// A mail link may ask the mail program to attach a file of the user's. Mail programs read a
// parameter's name with "+" as a space and trimmed.
QUrl WithoutAttachments(QUrl url) {
    QUrlQuery query(url);
    for (const auto& [key, value] : query.queryItems(QUrl::FullyEncoded)) {
        QString spaced = key;
        spaced.replace(QLatin1Char('+'), QLatin1Char(' '));
        const QString name = QUrl::fromPercentEncoding(spaced.toUtf8()).trimmed().toLower();
        if (name == QLatin1String("attach") || name == QLatin1String("attachment")) {
            query.removeAllQueryItems(key);
        }
    }
    url.setQuery(query);
    return url;
}

// Links to these go to the desktop's browser or mail program.
const QStringList kDesktopSchemes = {QStringLiteral("http"), QStringLiteral("https"),
                                     QStringLiteral("mailto")};

void HandToDesktop(const QUrl& url) {
    if (url.scheme() == QLatin1String("mailto")) {
        QDesktopServices::openUrl(WithoutAttachments(url));
    } else if (kDesktopSchemes.contains(url.scheme())) {
        QDesktopServices::openUrl(url);
    }
}

// Runs in the application's own world, which works while the page's scripts are off, as each
// page's document is created.
QWebEngineScript ApplicationScript(const QString& name, const QString& source) {
    QWebEngineScript script;
    script.setName(name);
    script.setSourceCode(source);
    script.setInjectionPoint(QWebEngineScript::DocumentCreation);
    script.setWorldId(QWebEngineScript::ApplicationWorld);
    script.setRunsOnSubFrames(false);
    return script;
}

// The view turns some links (about: pages, file addresses with a host such as "//host/path")
// into a blank page of its own without asking the page's navigation filter. So a click on a
// link leaves the document only for what the filter deals with: places within the page and
// the desktop's schemes.
QWebEngineScript LinkGuard() {
    return ApplicationScript(QStringLiteral("link guard"),
                             QStringLiteral(R"(
document.addEventListener('click', (event) => {
  const link = event.target.closest && event.target.closest('a[href], area[href]');
  const page = location.href.split('#')[0];
  const withinPage = link && link.hash !== '' && link.href.split('#')[0] === page;
  if (link && !withinPage && !%1.includes(link.protocol.slice(0, -1).toLowerCase()))
    event.preventDefault();
}, true);)")
                                 .arg(QStringLiteral("['%1']").arg(kDesktopSchemes.join("', '"))));
}

// Shows the one page it is made for: every other navigation of its main frame is refused.
class DocumentPage : public QWebEnginePage {
public:
    DocumentPage(QWebEngineProfile* profile, const QUrl& url, QObject* parent)
        : QWebEnginePage(profile, parent), url_(url) {
        // A middle, Ctrl or Shift click asks for a tab or window, which the view does not have:
        // the link is followed as a plain click would follow it.
        connect(this, &QWebEnginePage::newWindowRequested, this,
                [this](const QWebEngineNewWindowRequest& request) {
                    if (FollowLink(request.requestedUrl())) {
                        load(request.requestedUrl());
                    }
                });
    }

    // History, reloading, and the commands that open or save outside the view do nothing.
    void triggerAction(WebAction action, bool checked = false) override {
        switch (action) {
            case Copy:
            case SelectAll:
            case Unselect:
            case CopyLinkToClipboard:
            case CopyImageToClipboard:
            case CopyImageUrlToClipboard:
                QWebEnginePage::triggerAction(action, checked);
                break;
            default:
                break;
        }
    }

protected:
    bool acceptNavigationRequest(const QUrl& url, NavigationType type, bool isMainFrame) override {
        if (!isMainFrame) {
            return true;
        }
        if (type == NavigationTypeTyped && (url == url_ || IsWithinPage(url, this->url()))) {
            return true;
        }
        return type == NavigationTypeLinkClicked && FollowLink(url);
    }

    QWebEnginePage* createWindow(WebWindowType) override { return nullptr; }

private:
    // Whether the link leads within the page (a note or contents entry); any other goes to the
    // desktop, if it may.
    bool FollowLink(const QUrl& url) {
        if (IsWithinPage(url, this->url())) {
            return true;
        }
        HandToDesktop(url);
        return false;
    }

    QUrl url_;
};

void DisallowActiveContent(QWebEngineSettings* settings) {
    settings->setAttribute(QWebEngineSettings::JavascriptEnabled, false);
    settings->setAttribute(QWebEngineSettings::JavascriptCanOpenWindows, false);
    settings->setAttribute(QWebEngineSettings::LocalContentCanAccessRemoteUrls, false);
    settings->setAttribute(QWebEngineSettings::PluginsEnabled, false);
}

}  // namespace

HtmlView::HtmlView(QWidget* parent)
    : QWebEngineView(parent),
      profile_(NewProfile(this)),
      requests_(new PageFolderRequestsOnly(profile_)) {
    profile_->setUrlRequestInterceptor(requests_);
    DisallowActiveContent(profile_->settings());
    profile_->scripts()->insert(LinkGuard());
    profile_->scripts()->insert(
        ApplicationScript(QStringLiteral("block groups"), groups_.ScriptSource()));
    ShowFreshPage(QUrl());
    setAcceptDrops(false);
    AddReaderKeys();
}

// The pages, the retired ones too, must go before their profile.
HtmlView::~HtmlView() {
    qDeleteAll(findChildren<QWebEnginePage*>(QString(), Qt::FindDirectChildrenOnly));
}

void HtmlView::Navigate(const std::string& urlOrPath) {
    const bool blank = urlOrPath == kBlankPage;
    folder_ = folivant::UniqueFd(-1);
    const QUrl url = blank ? QUrl(QString::fromStdString(urlOrPath)) : AddressOf(urlOrPath);
    requests_->AllowFolder(blank ? std::string()
                                 : CanonicalPath(urlOrPath.substr(0, urlOrPath.find_last_of('/'))));
    navigated_ = true;
    ++navigation_;
    shownAgain_.invalidate();
    Load(url);
    repaint();  // the last page leaves the screen now, even if the caller goes on working
}

void HtmlView::Load(const QUrl& url) {
    address_ = url;
    loading_ = true;
    rendererGone_ = false;
    ShowFreshPage(url);
    page()->load(url);
}

// The view's addresses are text: a file whose path is not valid text is reached through the
// process's own descriptor of the folder that holds it.
QUrl HtmlView::AddressOf(const std::string& path) {
    const QString text = FromLocalPath(path);
    if (LocalPath(text) == path) {
        return QUrl::fromLocalFile(text);
    }
    const std::size_t slash = path.find_last_of('/');
    folder_ = folivant::UniqueFd(
        ::open(path.substr(0, slash + 1).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    return QUrl::fromLocalFile(QStringLiteral("/proc/self/fd/%1/").arg(folder_.get()) +
                               FromLocalPath(path.substr(slash + 1)));
}

// Each page gets a page object of its own: nothing of the last one (its load, its history,
// its renderer's work) can come back into the view.
void HtmlView::ShowFreshPage(const QUrl& url) {
    QWebEnginePage* const shown = page_;
    auto* fresh = new DocumentPage(profile_, url, this);
    DisallowActiveContent(fresh->settings());
    // Refused link clicks start and end loads of their own while the page goes on loading; the
    // page's own load is the first to start, under the address as the view spells it. A link
    // within the page followed meanwhile (a contents entry) adds its place to the address under
    // which the page's load ends.
    connect(fresh, &QWebEnginePage::loadingChanged, this,
            [this, own = std::make_shared<QUrl>()](const QWebEngineLoadingInfo& load) {
                const QUrl page = load.url().adjusted(QUrl::RemoveFragment);
                if (load.status() == QWebEngineLoadingInfo::LoadStartedStatus) {
                    if (own->isEmpty()) {
                        *own = page;
                    }
                } else if (page == *own) {
                    loading_ = false;
                    FetchMarkup();
                    WakeWaiter();
                }
            });
    connect(fresh, &QWebEnginePage::renderProcessTerminated, this, &HtmlView::RendererEnded);
    fresh->setZoomFactor(shown != nullptr ? shown->zoomFactor() : 1);  // as the user chose it
    setPage(fresh);
    page_ = fresh;
    markup_ = std::make_shared<Markup>();
    if (shown != nullptr) {
        Retire(shown);
    }
}

// The engine can hand a frame to a page's drawing item on its compositor thread while that item
// is being destroyed, which ends the program ("pure virtual method called"). A page that has
// left the view is hidden, which detaches it from the compositor; it is deleted only once the
// frames it had on their way are long drawn.
void HtmlView::Retire(QWebEnginePage* page) {
    disconnect(page, nullptr, this, nullptr);
    page->QWebEnginePage::triggerAction(QWebEnginePage::Stop);
    QTimer::singleShot(kRetiredPageLife, page, &QObject::deleteLater);
}

// A renderer ends when it crashes or the system kills it (for want of memory on a huge page, say):
// the page is shown again by a new one. One that ends again while it shows the page, or soon
// after, would end each time, and the view gives up.
void HtmlView::RendererEnded() {
    const bool endedAgain =
        shownAgain_.isValid() &&
        (loading_ || shownAgain_.elapsed() < std::chrono::milliseconds(kShownAgainTrial).count());
    if (!endedAgain) {
        shownAgain_.start();
        Load(address_);
        return;
    }
    loading_ = false;
    rendererGone_ = true;
    WakeWaiter();
    emit RendererGone();
}

// The browser's keys for zoom, and for back and forward, which stay within the page: each page
// has a page object, and so a history, of its own.
void HtmlView::AddReaderKeys() {
    AddKeys(QKeySequence::keyBindings(QKeySequence::ZoomIn)
                << QKeySequence(Qt::CTRL | Qt::Key_Equal),
            [this] { ZoomStep(1); });
    AddKeys(QKeySequence::keyBindings(QKeySequence::ZoomOut), [this] { ZoomStep(-1); });
    AddKeys({QKeySequence(Qt::CTRL | Qt::Key_0)}, [this] { setZoomFactor(1); });
    AddKeys(QKeySequence::keyBindings(QKeySequence::Back) << QKeySequence(Qt::Key_Backspace),
            [this] { history()->back(); });
    AddKeys(QKeySequence::keyBindings(QKeySequence::Forward), [this] { history()->forward(); });
}

// A key named twice would be ambiguous, and do nothing.
void HtmlView::AddKeys(QList<QKeySequence> keys, const std::function<void()>& command) {
    std::sort(keys.begin(), keys.end());
    keys.erase(std::unique(keys.begin(), keys.end()), keys.end());
    auto* action = new QAction(this);
    action->setShortcuts(keys);
    action->setShortcutContext(Qt::WindowShortcut);
    connect(action, &QAction::triggered, this, command);
    addAction(action);
}

// To the next of the browser's zoom steps in `direction` (1 or -1), if there is one.
void HtmlView::ZoomStep(int direction) {
    constexpr std::array kSteps{0.25, 1.0 / 3, 0.5,  2.0 / 3, 0.75, 0.8, 0.9, 1.0, 1.1,
                                1.25, 1.5,     1.75, 2.0,     2.5,  3.0, 4.0, 5.0};
    constexpr double kTolerance = 0.01;  // wheel zoom comes between the steps
    const double zoom = zoomFactor();
    if (direction > 0) {
        const auto* next = std::upper_bound(kSteps.begin(), kSteps.end(), zoom + kTolerance);
        if (next != kSteps.end()) {
            setZoomFactor(*next);
        }
    } else {
        const auto* next = std::lower_bound(kSteps.begin(), kSteps.end(), zoom - kTolerance);
        if (next != kSteps.begin()) {
            setZoomFactor(*std::prev(next));
        }
    }
}

bool HtmlView::MarkupPending() const {
    return navigated_ && !rendererGone_ && !markup_->given;
}

// A page shown again after its renderer ended gives its markup anew; a page that another
// navigation replaced meanwhile gives none.
std::optional<QByteArray> HtmlView::CurrentMarkup() {
    const int navigation = navigation_;
    while (WaitUntil([this] { return !loading_; }, kLoadLimit) && navigation_ == navigation) {
        const std::shared_ptr<const Markup> markup = markup_;
        WaitUntil([this, markup] { return markup->given || rendererGone_ || markup_ != markup; },
                  kMarkupLimit);
        if (markup_ == markup) {
            return rendererGone_ ? std::nullopt : markup->text;
        }
    }
    return std::nullopt;
}

// Without scripts the page cannot change once loaded, so its markup is fetched right away: the
// renderer takes a second or more for a book, which Save As then need not wait for. It is asked
// for once the page is laid out (the query waits for that), so that the user's page comes first.
void HtmlView::FetchMarkup() {
    page()->runJavaScript(QStringLiteral("document.documentElement.offsetHeight"),
                          QWebEngineScript::ApplicationWorld,
                          [markup = markup_, view = QPointer<HtmlView>(this)](const QVariant&) {
                              if (!view || view->markup_ != markup) {
                                  return;  // another page is shown by now
                              }
                              view->page()->toHtml([markup, view](const QString& html) {
                                  markup->given = true;
                                  if (!view) {
                                      return;
                                  }
                                  // Kept as UTF-8, as it is saved: half the size, and no
                                  // other copy to make then.
                                  if (!html.isEmpty()) {
                                      markup->text = view->groups_.MarkupWithout(html);
                                  }
                                  view->WakeWaiter();
                              });
                          });
}

bool HtmlView::WaitUntil(const std::function<bool()>& done, std::chrono::milliseconds limit) {
    QEventLoop loop;
    QTimer limitTimer;
    limitTimer.setSingleShot(true);
    connect(&limitTimer, &QTimer::timeout, &loop, &QEventLoop::quit);
    limitTimer.start(limit);
    waiter_ = &loop;
    // A loop that the application's end has stopped returns at once: give up then too.
    while (!done() && limitTimer.isActive() && loop.exec(QEventLoop::ExcludeUserInputEvents) == 0) {
    }
    waiter_ = nullptr;
    return done();
}

void HtmlView::WakeWaiter() {
    if (waiter_ != nullptr) {
        waiter_->quit();
    }
    if (!MarkupPending()) {
        emit MarkupSettled();
    }
}

// Only what works on the shown page: copying, and selecting.
void HtmlView::contextMenuEvent(QContextMenuEvent* event) {
    const QWebEngineContextMenuRequest* request = lastContextMenuRequest();
    auto* menu = new QMenu(this);
    menu->setAttribute(Qt::WA_DeleteOnClose);
    if (!request->selectedText().isEmpty()) {
        menu->addAction(pageAction(QWebEnginePage::Copy));
    }
    if (request->linkUrl().isValid()) {
        menu->addAction(pageAction(QWebEnginePage::CopyLinkToClipboard));
    }
    if (request->mediaType() == QWebEngineContextMenuRequest::MediaTypeImage) {
        menu->addAction(pageAction(QWebEnginePage::CopyImageToClipboard));
    }
    menu->addAction(pageAction(QWebEnginePage::SelectAll));
    menu->popup(event->globalPos());
}
