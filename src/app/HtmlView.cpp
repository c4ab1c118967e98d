#include "HtmlView.h"

#include <memory>

#include <QDesktopServices>
#include <QEventLoop>
#include <QFileInfo>
#include <QWebEnginePage>
#include <QWebEngineProfile>
#include <QWebEngineSettings>
#include <QWebEngineUrlRequestInterceptor>

// Pictures and other resources come from the page's own folder (the unpacked package) only: a
// page may name any file or address, and the view must neither read nor fetch it.
class HtmlView::PageFolderRequestsOnly : public QWebEngineUrlRequestInterceptor {
public:
    using QWebEngineUrlRequestInterceptor::QWebEngineUrlRequestInterceptor;

    // The canonical folder whose files may be loaded; empty allows no file at all.
    void AllowFolder(const QString& folder) { folder_ = folder; }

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
        const QString file = QFileInfo(url.toLocalFile()).canonicalFilePath();
        return scheme == QLatin1String("file") && !folder_.isEmpty() &&
               file.startsWith(folder_ + QLatin1Char('/'));
    }

    QString folder_;
};

namespace {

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
    : QWebEngineView(parent),
      profile_(new QWebEngineProfile(this)),  // off the record
      requests_(new PageFolderRequestsOnly(profile_)) {
    profile_->setUrlRequestInterceptor(requests_);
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
    if (urlOrPath == QLatin1String("about:blank")) {
        requests_->AllowFolder(QString());
        load(QUrl(urlOrPath));
        return;
    }
    requests_->AllowFolder(QFileInfo(urlOrPath).canonicalPath());
    load(QUrl::fromLocalFile(urlOrPath));
}

std::optional<QString> HtmlView::CurrentMarkup() {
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
