#include "HtmlView.h"

#include <memory>

#include <QDesktopServices>
#include <QEventLoop>
#include <QWebEnginePage>
#include <QWebEngineProfile>
#include <QWebEngineSettings>
#include <QWebEngineUrlRequestInterceptor>

namespace {

bool IsLocalScheme(const QString& scheme) {
    return scheme == QLatin1String("file") || scheme == QLatin1String("about") ||
           scheme == QLatin1String("data") || scheme == QLatin1String("qrc");
}

// Pictures and other resources come from the unpacked package only.
class LocalRequestsOnly : public QWebEngineUrlRequestInterceptor {
public:
    using QWebEngineUrlRequestInterceptor::QWebEngineUrlRequestInterceptor;
    void interceptRequest(QWebEngineUrlRequestInfo& info) override {
        info.block(!IsLocalScheme(info.requestUrl().scheme()));
    }
};

class DocumentPage : public QWebEnginePage {
public:
    using QWebEnginePage::QWebEnginePage;

protected:
    bool acceptNavigationRequest(const QUrl& url, NavigationType type, bool isMainFrame) override {
        if (type != NavigationTypeLinkClicked || !isMainFrame) {
            return true;
        }
        if (url.adjusted(QUrl::RemoveFragment) == this->url().adjusted(QUrl::RemoveFragment)) {
            return true;  // a note or contents entry
        }
        const QString scheme = url.scheme();
        if (scheme == QLatin1String("http") || scheme == QLatin1String("https") ||
            scheme == QLatin1String("mailto")) {
            QDesktopServices::openUrl(url);
        }
        return false;
    }

    QWebEnginePage* createWindow(WebWindowType) override { return nullptr; }
};

void DisallowActiveContent(QWebEngineSettings* settings) {
    settings->setAttribute(QWebEngineSettings::JavascriptEnabled, false);
    settings->setAttribute(QWebEngineSettings::JavascriptCanOpenWindows, false);
    settings->setAttribute(QWebEngineSettings::LocalContentCanAccessRemoteUrls, false);
    settings->setAttribute(QWebEngineSettings::PluginsEnabled, false);
}

}  // namespace

HtmlView::HtmlView(QWidget* parent)
    : QWebEngineView(parent), profile_(new QWebEngineProfile(this)) {  // off the record
    profile_->setUrlRequestInterceptor(new LocalRequestsOnly(profile_));
    DisallowActiveContent(profile_->settings());
    auto* page = new DocumentPage(profile_, this);
    DisallowActiveContent(page->settings());
    setPage(page);
    setAcceptDrops(false);
    connect(this, &QWebEngineView::loadStarted, this, [this] { loading_ = true; });
    connect(this, &QWebEngineView::loadFinished, this, [this] { loading_ = false; });
}

// The page must go before its profile.
HtmlView::~HtmlView() {
    delete page();
}

void HtmlView::Navigate(const QString& urlOrPath) {
    navigated_ = true;
    loading_ = true;
    load(urlOrPath == QLatin1String("about:blank") ? QUrl(urlOrPath)
                                                   : QUrl::fromLocalFile(urlOrPath));
}

void HtmlView::WaitWhileLoading() {
    if (!loading_) {
        return;
    }
    QEventLoop loop;
    const auto finished = connect(this, &QWebEngineView::loadFinished, &loop, &QEventLoop::quit);
    const auto ended =
        connect(page(), &QWebEnginePage::renderProcessTerminated, &loop, &QEventLoop::quit);
    if (loading_) {
        loop.exec(QEventLoop::ExcludeUserInputEvents);
    }
    disconnect(finished);
    disconnect(ended);
}

std::optional<QString> HtmlView::CurrentMarkup() {
    WaitWhileLoading();
    // Shared with the callback, which the view may still call after this returns.
    struct Request {
        std::optional<QString> markup;
        bool answered = false;
        QEventLoop* loop = nullptr;
    };
    const auto request = std::make_shared<Request>();
    page()->toHtml([request](const QString& html) {
        request->answered = true;
        if (!html.isEmpty()) {
            request->markup = html;
        }
        if (request->loop != nullptr) {
            request->loop->quit();
        }
    });
    if (!request->answered) {
        QEventLoop loop;
        request->loop = &loop;
        connect(page(), &QWebEnginePage::renderProcessTerminated, &loop, &QEventLoop::quit);
        loop.exec(QEventLoop::ExcludeUserInputEvents);
        request->loop = nullptr;
    }
    return request->markup;
}
