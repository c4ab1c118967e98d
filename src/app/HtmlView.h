#pragma once

#include <functional>
#include <string>

#include <QWebEngineView>

#include "folivant/unique_fd.h"

class DocumentPage;
class DocumentProfile;
class QAction;

// The embedded HTML view: it shows one document's page at a time (see DocumentPage for what a
// page may do), with a reader's keys for zoom and for back and forward within the page.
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
    // The page shown.
    DocumentPage* Document() const { return shown_; }
    // Whether the page shown is still loading.
    bool IsLoading() const;

signals:
    // Another page is shown: a new document, or the same one again after its renderer ended.
    void PageShown();
    // The renderer of the page shown has ended, and so has the one that was to show it again:
    // nothing is shown until the next Navigate.
    void RendererGone();

protected:
    void contextMenuEvent(QContextMenuEvent* event) override;

private:
    QUrl AddressOf(const std::string& path);
    void Show(DocumentPage* page);
    void ShowAgain();
    void Retire(DocumentPage* page);
    void AddReaderKeys();
    void ZoomStep(int direction);

    DocumentProfile* profile_;
    DocumentPage* shown_ = nullptr;
    folivant::UniqueFd folder_{-1};  // the shown file's, when its path is not valid text
    bool navigated_ = false;
};

// `keys`, each once: a key named twice would be ambiguous, and do nothing.
QList<QKeySequence> DistinctKeys(QList<QKeySequence> keys);
// Gives `widget` an action that runs `command` on any of `keys` anywhere in its window.
QAction* AddKeys(QWidget& widget, const QList<QKeySequence>& keys,
                 const std::function<void()>& command);
