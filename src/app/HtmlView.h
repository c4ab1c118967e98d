#pragma once

#include <optional>

#include <QWebEngineView>

class QWebEngineProfile;

// The embedded HTML view. Pages come from documents of unknown origin, so the view runs no
// scripts, fetches nothing from the network, and never leaves the document for another page:
// links within the page move in it, web and mail links go to the desktop's programs.
class HtmlView : public QWebEngineView {
    Q_OBJECT
public:
    explicit HtmlView(QWidget* parent = nullptr);
    ~HtmlView() override;

    // Shows "about:blank" or the HTML file at a plain path; returns at once and loads by itself.
    void Navigate(const QString& urlOrPath);
    // Whether the view was ever asked to show a page.
    bool HasDocument() const { return navigated_; }
    // Whether a page asked for is still loading.
    bool IsLoading() const { return loading_; }
    // The view's own serialisation of the page it shows now, which may still be loading. Waits
    // for it without serving user input, so no command can run meanwhile. None when the view
    // cannot give the markup (its renderer is gone).
    std::optional<QString> CurrentMarkup();

private:
    class PageFolderRequestsOnly;

    QWebEngineProfile* profile_;
    PageFolderRequestsOnly* requests_;
    bool navigated_ = false;
    bool loading_ = false;
};
