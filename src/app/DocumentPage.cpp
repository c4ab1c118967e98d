#include "DocumentPage.h"

#include <chrono>
#include <utility>

#include <QDesktopServices>
#include <QPointer>
#include <QTimer>
#include <QUrlQuery>
#include <QWebEngineLoadingInfo>
#include <QWebEngineNewWindowRequest>
#include <QWebEngineSettings>

#include "DocumentProfile.h"

Q_LOGGING_CATEGORY(viewPolicy, "folivant.view.policy", QtInfoMsg)

namespace {

// A renderer that shows the document again and then ends within this time would end again.
constexpr std::chrono::milliseconds kShownAgainTrial = std::chrono::seconds(10);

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
    } else {
        qCDebug(viewPolicy) << "refused a link to" << url;
    }
}

}  // namespace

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
QWebEngineScript LinkGuardScript() {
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

DocumentPage::DocumentPage(DocumentProfile& profile, const QUrl& url, QObject* parent)
    : QWebEnginePage(profile.profile(), parent), profile_(profile), url_(url) {
    DisallowActiveContent(settings());
    // The keyboard goes to the page as it loads, so that it does not stay with the page that left
    // the view, nor pass on to the status bar's link.
    settings()->setAttribute(QWebEngineSettings::FocusOnNavigationEnabled, true);
    // A middle, Ctrl or Shift click asks for a tab or window, which the view does not have: the
    // link is followed as a plain click would follow it.
    connect(this, &QWebEnginePage::newWindowRequested, this,
            [this](const QWebEngineNewWindowRequest& request) {
                if (FollowLink(request.requestedUrl())) {
                    load(request.requestedUrl());
                }
            });
    connect(this, &QWebEnginePage::loadingChanged, this, &DocumentPage::LoadingChanged);
    connect(this, &QWebEnginePage::renderProcessTerminated, this,
            &DocumentPage::RendererTerminated);
}

void DocumentPage::LoadDocument() {
    loading_ = true;
    rendererGone_ = false;
    ownLoad_.clear();
    markup_ = std::make_shared<LoadMarkup>();
    load(url_);
}

bool DocumentPage::MarkupPending() const {
    return markup_ && !rendererGone_ && !markup_->given;
}

std::optional<QByteArray> DocumentPage::Markup() const {
    return markup_ && !rendererGone_ ? markup_->text : std::nullopt;
}

void DocumentPage::Retire() {
    disconnect(this, nullptr, this, nullptr);
    QWebEnginePage::triggerAction(Stop);
}

void DocumentPage::Hold() {
    ++holds_;
}

void DocumentPage::Release() {
    if (--holds_ > 0 || !endedWhileHeld_) {
        return;
    }
    // Dealt with once the command that held the page has ended, its last box shown.
    QTimer::singleShot(0, this, [this, endedAgain = *std::exchange(endedWhileHeld_, {})] {
        AfterRendererEnd(endedAgain);
    });
}

void DocumentPage::triggerAction(WebAction action, bool checked) {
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

bool DocumentPage::acceptNavigationRequest(const QUrl& url, NavigationType type, bool isMainFrame) {
    if (!isMainFrame) {
        return true;
    }
    if (type == NavigationTypeTyped && (url == url_ || IsWithinPage(url, this->url()))) {
        return true;
    }
    if (type == NavigationTypeLinkClicked) {
        return FollowLink(url);
    }
    qCDebug(viewPolicy) << "refused a navigation to" << url;
    return false;
}

QWebEnginePage* DocumentPage::createWindow(WebWindowType) {
    return nullptr;
}

// Whether the link leads within the page (a note or contents entry); any other goes to the
// desktop, if it may.
bool DocumentPage::FollowLink(const QUrl& url) {
    if (IsWithinPage(url, this->url())) {
        return true;
    }
    HandToDesktop(url);
    return false;
}

// Refused link clicks start and end loads of their own while the page goes on loading; the
// document's own load is the first to start, under the address as the view spells it. A link
// within the page followed meanwhile (a contents entry) adds its place to the address under
// which the document's load ends.
void DocumentPage::LoadingChanged(const QWebEngineLoadingInfo& load) {
    const QUrl page = load.url().adjusted(QUrl::RemoveFragment);
    if (load.status() == QWebEngineLoadingInfo::LoadStartedStatus) {
        if (ownLoad_.isEmpty()) {
            ownLoad_ = page;
        }
    } else if (loading_ && page == ownLoad_) {
        loading_ = false;
        FetchMarkup();
        Settle();
        emit LoadEnded();
    }
}

// Without scripts the page cannot change once loaded, so its markup is fetched right away: the
// renderer takes a second or more for a book, which Save As then need not wait for. It is asked
// for once the page is laid out (the query waits for that), so that the user's page comes first.
void DocumentPage::FetchMarkup() {
    runJavaScript(QStringLiteral("document.documentElement.offsetHeight"),
                  QWebEngineScript::ApplicationWorld,
                  [markup = markup_, page = QPointer<DocumentPage>(this)](const QVariant&) {
                      if (!page || page->markup_ != markup) {
                          return;  // the page has gone, or shows the document again
                      }
                      page->toHtml([markup, page](const QString& html) {
                          markup->given = true;
                          if (!page) {
                              return;
                          }
                          // Kept as UTF-8, as it is saved: half the size, and no other copy to
                          // make then.
                          if (!html.isEmpty()) {
                              markup->text = page->profile_.groups().MarkupWithout(html);
                          }
                          page->Settle();
                      });
                  });
}

void DocumentPage::Settle() {
    if (!MarkupPending()) {
        emit MarkupSettled();
    }
}

void DocumentPage::ShowsAgain() {
    shownAgain_.start();
}

// A renderer ends when it crashes or the system kills it (for want of memory on a huge page,
// say): the document is to be shown again by a new one. One that ends again while it shows the
// document, or soon after, would end each time, and the page gives up.
void DocumentPage::RendererTerminated() {
    const bool endedAgain =
        shownAgain_.isValid() && (loading_ || shownAgain_.elapsed() < kShownAgainTrial.count());
    loading_ = false;
    rendererGone_ = true;
    emit RendererEnded();
    if (holds_ > 0) {
        endedWhileHeld_ = endedAgain;
        Settle();
        return;
    }
    AfterRendererEnd(endedAgain);
}

void DocumentPage::AfterRendererEnd(bool endedAgain) {
    if (endedAgain) {
        emit RendererGone();
    } else {
        emit ShowAgain();
    }
}
