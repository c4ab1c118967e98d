#pragma once

#include <memory>
#include <optional>

#include <QElapsedTimer>
#include <QLoggingCategory>
#include <QWebEnginePage>
#include <QWebEngineScript>

class DocumentProfile;

Q_DECLARE_LOGGING_CATEGORY(viewPolicy)

// The page of one document in the view. Pages come from documents of unknown origin, so it runs
// no scripts and never leaves the document it was made for: links within it move in it, web and
// mail links go to the desktop's programs, and every other navigation is refused. It follows its
// own load, fetches its markup once loaded (for Save As) and, when its renderer ends, asks for
// the document to be shown again in a new page, once.
class DocumentPage : public QWebEnginePage {
    Q_OBJECT
public:
    DocumentPage(DocumentProfile& profile, const QUrl& url, QObject* parent);

    // Starts loading the document; returns at once.
    void LoadDocument();
    // This page shows the document again after the renderer of the last one ended: if its own
    // renderer ends while it loads or soon after, it gives up.
    void ShowsAgain();
    const QUrl& Address() const { return url_; }
    bool IsLoading() const { return loading_; }
    // The page is loading, or its markup is still to come.
    bool MarkupPending() const;
    // The page's own serialisation as UTF-8, once it is no longer pending; none when the page
    // could not give it (its renderer ended).
    std::optional<QByteArray> Markup() const;

    // The page has left the view: it loads nothing more, and nothing of its renderer's end
    // brings it back.
    void Retire();

    // While the page is held (by a command that works on it), a renderer end is told at once
    // but ShowAgain or RendererGone comes only once the last hold is released.
    void Hold();
    void Release();

    // History, reloading, and the commands that open or save outside the view do nothing.
    void triggerAction(WebAction action, bool checked = false) override;

signals:
    // The document's load has ended: IsLoading is false.
    void LoadEnded();
    // The markup has come, or will not come: MarkupPending is false.
    void MarkupSettled();
    // The renderer has ended (a crash, or the system killed it), held or not.
    void RendererEnded();
    // Once the renderer has ended and no hold is left: the document is to be shown again.
    void ShowAgain();
    // Instead, when this page was showing it again: the page shows nothing.
    void RendererGone();

protected:
    bool acceptNavigationRequest(const QUrl& url, NavigationType type, bool isMainFrame) override;
    QWebEnginePage* createWindow(WebWindowType type) override;

private:
    // The markup of one load, shared with the renderer's late answers.
    struct LoadMarkup {
        std::optional<QByteArray> text;
        bool given = false;
    };

    bool FollowLink(const QUrl& url);
    void LoadingChanged(const class QWebEngineLoadingInfo& load);
    void FetchMarkup();
    void Settle();
    void RendererTerminated();
    void AfterRendererEnd(bool endedAgain);

    DocumentProfile& profile_;
    QUrl url_;
    QUrl ownLoad_;  // the address under which this load started, without its place
    std::shared_ptr<LoadMarkup> markup_;
    QElapsedTimer shownAgain_;  // since the document was last shown again by a new renderer
    int holds_ = 0;
    std::optional<bool> endedWhileHeld_;  // whether that end was one too many
    bool loading_ = false;
    bool rendererGone_ = false;
};

// Runs `source` in the application's own world, which works while the page's scripts are off,
// as each page's document is created.
QWebEngineScript ApplicationScript(const QString& name, const QString& source);

// Keeps a click on a link from leaving the document for anything the page's navigation filter
// does not see (see DocumentPage.cpp).
QWebEngineScript LinkGuardScript();
