#include "HtmlView.h"

#include <algorithm>
#include <array>
#include <chrono>

#include <fcntl.h>

#include <QAction>
#include <QContextMenuEvent>
#include <QMenu>
#include <QTimer>
#include <QWebEngineContextMenuRequest>
#include <QWebEngineHistory>

#include "DocumentPage.h"
#include "DocumentProfile.h"
#include "LocalPaths.h"

namespace {

const std::string kBlankPage = "about:blank";

// Far longer than a frame takes to be drawn, also on a busy machine.
constexpr std::chrono::seconds kRetiredPageLife{2};

}  // namespace

HtmlView::HtmlView(QWidget* parent) : QWebEngineView(parent), profile_(new DocumentProfile(this)) {
    Show(new DocumentPage(*profile_, QUrl(), this));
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
    profile_->AllowFolder(blank ? std::string()
                                : CanonicalPath(urlOrPath.substr(0, urlOrPath.find_last_of('/'))));
    navigated_ = true;
    auto* page = new DocumentPage(*profile_, url, this);
    Show(page);
    page->LoadDocument();
    repaint();  // the last page leaves the screen now, even if the caller goes on working
}

bool HtmlView::IsLoading() const {
    return shown_->IsLoading();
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

// Each document gets a page object of its own: nothing of the last one (its load, its history,
// its renderer's work) can come back into the view.
void HtmlView::Show(DocumentPage* page) {
    DocumentPage* const last = shown_;
    connect(page, &DocumentPage::ShowAgain, this, &HtmlView::ShowAgain);
    connect(page, &DocumentPage::RendererGone, this, &HtmlView::RendererGone);
    page->setZoomFactor(last != nullptr ? last->zoomFactor() : 1);  // as the user chose it
    setPage(page);
    shown_ = page;
    if (last != nullptr) {
        Retire(last);
    }
    emit PageShown();
}

// The document of the page whose renderer ended, in a page of its own.
void HtmlView::ShowAgain() {
    auto* again = new DocumentPage(*profile_, shown_->Address(), this);
    again->ShowsAgain();
    Show(again);
    again->LoadDocument();
}

// The engine can hand a frame to a page's drawing item on its compositor thread while that item
// is being destroyed, which ends the program ("pure virtual method called"). A page that has
// left the view is hidden, which detaches it from the compositor; it is deleted only once the
// frames it had on their way are long drawn.
void HtmlView::Retire(DocumentPage* page) {
    disconnect(page, nullptr, this, nullptr);
    page->Retire();
    QTimer::singleShot(kRetiredPageLife, page, &QObject::deleteLater);
}

// The browser's keys for zoom, and for back and forward, which stay within the page: each page
// has a page object, and so a history, of its own.
void HtmlView::AddReaderKeys() {
    AddKeys(*this,
            QKeySequence::keyBindings(QKeySequence::ZoomIn)
                << QKeySequence(Qt::CTRL | Qt::Key_Equal),
            [this] { ZoomStep(1); });
    AddKeys(*this, QKeySequence::keyBindings(QKeySequence::ZoomOut), [this] { ZoomStep(-1); });
    AddKeys(*this, {QKeySequence(Qt::CTRL | Qt::Key_0)}, [this] { setZoomFactor(1); });
    AddKeys(*this, QKeySequence::keyBindings(QKeySequence::Back) << QKeySequence(Qt::Key_Backspace),
            [this] { history()->back(); });
    AddKeys(*this, QKeySequence::keyBindings(QKeySequence::Forward),
            [this] { history()->forward(); });
}

QList<QKeySequence> DistinctKeys(QList<QKeySequence> keys) {
    std::sort(keys.begin(), keys.end());
    keys.erase(std::unique(keys.begin(), keys.end()), keys.end());
    return keys;
}

QAction* AddKeys(QWidget& widget, const QList<QKeySequence>& keys,
                 const std::function<void()>& command) {
    auto* action = new QAction(&widget);
    action->setShortcuts(DistinctKeys(keys));
    action->setShortcutContext(Qt::WindowShortcut);
    QObject::connect(action, &QAction::triggered, &widget, command);
    widget.addAction(action);
    return action;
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
