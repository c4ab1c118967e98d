#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

#include <QElapsedTimer>
#include <QWebEngineView>

#include "BlockGroups.h"
#include "folivant/unique_fd.h"

class QEventLoop;
class QWebEngineProfile;

// The embedded HTML view. Pages come from documents of unknown origin, so the view runs no
// scripts, fetches nothing from the network, and never leaves the page it was asked to show:
// links within the page move in it, web and mail links go to the desktop's programs, and its
// history holds only the places within the page that the reader went to.
class HtmlView : public QWebEngineView {
    Q_OBJECT
public:
    explicit HtmlView(QWidget* parent = nullptr);
    ~HtmlView() override;

    // Shows "about:blank" or the HTML file at a plain path; returns at once and loads by itself.
    // The page shown before, and whatever it was still loading, leave the view at once.
    void Navigate(const std::string& urlOrPath);
    // Whether the view was ever asked to show a page.
    bool HasDocument() const { return navigated_; }
    // Whether the page asked for is still loading.
    bool IsLoading() const { return loading_; }
    // The view's own serialisation of the page it was asked to show, as UTF-8, once that page
    // has loaded.
    // Waits for the load and for the answer without serving user input, so no command can run
    // meanwhile. None when the view cannot give the whole page: its renderer is gone, or the
    // load or the answer takes longer than their limits.
    std::optional<QByteArray> CurrentMarkup();
    // Whether CurrentMarkup would wait: the page is loading, or its markup is still to come.
    bool MarkupPending() const;

signals:
    // The markup of the page shown has come, or will not come: CurrentMarkup waits no more.
    void MarkupSettled();
    // The view's renderer has ended (a crash, or the system killed it), and so has the one that
    // was to show the page again: nothing is shown until the next Navigate.
    void RendererGone();

protected:
    void contextMenuEvent(QContextMenuEvent* event) override;

private:
    class PageFolderRequestsOnly;

    // The shown page's markup, as the renderer gives it once the page has loaded.
    struct Markup {
        std::optional<QByteArray> text;
        bool given = false;
    };

    QUrl AddressOf(const std::string& path);
    void Load(const QUrl& url);
    void ShowFreshPage(const QUrl& url);
    void Retire(QWebEnginePage* page);
    void AddReaderKeys();
    void AddKeys(QList<QKeySequence> keys, const std::function<void()>& command);
    void ZoomStep(int direction);
    void RendererEnded();
    void FetchMarkup();
    // Serves events other than user input until `done` holds or `limit` has passed; false in
    // the second case.
    bool WaitUntil(const std::function<bool()>& done, std::chrono::milliseconds limit);
    void WakeWaiter();

    QWebEngineProfile* profile_;
    PageFolderRequestsOnly* requests_;
    BlockGroups groups_;
    QWebEnginePage* page_ = nullptr;
    folivant::UniqueFd folder_{-1};   // the shown file's, when its path is not valid text
    std::shared_ptr<Markup> markup_;  // of the page shown
    QUrl address_;                    // of the page shown
    int navigation_ = 0;              // counts the Navigate calls
    QElapsedTimer shownAgain_;        // since the page was last shown again by a new renderer
    QEventLoop* waiter_ = nullptr;
    bool navigated_ = false;
    bool loading_ = false;
    bool rendererGone_ = false;
};
