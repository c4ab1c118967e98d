#pragma once

#include <QPointer>
#include <QWebEnginePage>
#include <QWidget>

class DocumentPage;
class HtmlView;
class QLabel;
class QLineEdit;
class QWebEngineFindTextResult;

// The bar below the view that finds text in the page shown, case-blind, as it is typed: the
// match is highlighted and scrolled into view, and the bar tells which match it is of how many.
// It works on whatever page the view shows at the time, and searches again once that page has
// loaded, since a page still loading has only part of its text to search.
class FindBar : public QWidget {
    Q_OBJECT
public:
    FindBar(HtmlView& view, QWidget* parent = nullptr);

    // Shows the bar with the keyboard in its box, the text there selected.
    void Open();
    // To the next or the previous match, round past either end; a closed bar only opens.
    void FindNext();
    void FindPrevious();
    // Hides the bar and the highlight, and gives the keyboard back to the page.
    void Close();
    // Empties the bar and closes it: a new document is searched afresh.
    void Clear();

    QString Text() const;
    void SetText(const QString& text);
    // "3 of 17", "No matches", "" with nothing to find; "(still loading)" after it while the
    // page loads.
    QString Status() const;

protected:
    bool eventFilter(QObject* target, QEvent* event) override;

private:
    void SearchAfresh();
    void Search(QWebEnginePage::FindFlags flags);
    void ShowResult(const QWebEngineFindTextResult& result);
    void ShowStatus(const QString& count);
    void FollowShownPage();

    HtmlView& view_;
    QLineEdit* box_;
    QLabel* status_;
    QPointer<DocumentPage> page_;  // the page searched, the one the view shows
    quint64 search_ = 0;  // numbers the searches, so that a late answer to an old one is dropped
};
