#include "FindBar.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QToolButton>
#include <QWebEngineFindTextResult>

#include "DocumentPage.h"
#include "HtmlView.h"

namespace {

QToolButton* Button(const QString& text, const QString& tip, QWidget* parent) {
    auto* button = new QToolButton(parent);
    button->setText(text);
    button->setToolTip(tip);
    button->setAutoRaise(true);
    button->setFocusPolicy(Qt::NoFocus);  // the keyboard stays in the box
    return button;
}

bool IsEnter(int key) {
    return key == Qt::Key_Return || key == Qt::Key_Enter;
}

}  // namespace

FindBar::FindBar(HtmlView& view, QWidget* parent)
    : QWidget(parent), view_(view), box_(new QLineEdit(this)), status_(new QLabel(this)) {
    box_->setPlaceholderText(QStringLiteral("Find in the page"));
    box_->setClearButtonEnabled(true);
    box_->installEventFilter(this);
    auto* previous = Button(QStringLiteral("\u25B2"), QStringLiteral("Previous match"), this);
    auto* next = Button(QStringLiteral("\u25BC"), QStringLiteral("Next match"), this);
    auto* close = Button(QStringLiteral("\u2715"), QStringLiteral("Close the find bar"), this);
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(4, 2, 4, 2);
    layout->addWidget(box_, 1);
    layout->addWidget(previous);
    layout->addWidget(next);
    layout->addWidget(status_, 1);
    layout->addWidget(close);
    connect(box_, &QLineEdit::textChanged, this, &FindBar::SearchAfresh);
    connect(previous, &QToolButton::clicked, this, &FindBar::FindPrevious);
    connect(next, &QToolButton::clicked, this, &FindBar::FindNext);
    connect(close, &QToolButton::clicked, this, &FindBar::Close);
    connect(&view_, &HtmlView::PageShown, this, &FindBar::FollowShownPage);
    FollowShownPage();
    hide();
}

void FindBar::Open() {
    const bool opening = isHidden();
    show();
    box_->setFocus(Qt::ShortcutFocusReason);
    box_->selectAll();
    if (opening) {
        SearchAfresh();
    }
}

// A closed bar opens on the match its text has from the page's selection on.
void FindBar::FindNext() {
    if (isHidden()) {
        Open();
    } else {
        Search({});
    }
}

void FindBar::FindPrevious() {
    if (isHidden()) {
        Open();
    } else {
        Search(QWebEnginePage::FindBackward);
    }
}

// The page takes the keyboard before the bar hides: a hidden box would hand it on as Tab does,
// and the page would then move to its next link.
void FindBar::Close() {
    ++search_;
    view_.findText(QString());
    view_.setFocus(Qt::OtherFocusReason);
    hide();
}

void FindBar::Clear() {
    box_->clear();
    Close();
}

QString FindBar::Text() const {
    return box_->text();
}

void FindBar::SetText(const QString& text) {
    box_->setText(text);
}

QString FindBar::Status() const {
    return status_->text();
}

// Escape and Enter belong to the box while it has the keyboard, before any key of the window.
bool FindBar::eventFilter(QObject* target, QEvent* event) {
    if (target != box_ ||
        (event->type() != QEvent::KeyPress && event->type() != QEvent::ShortcutOverride)) {
        return false;
    }
    auto* key = static_cast<QKeyEvent*>(event);
    if (key->key() != Qt::Key_Escape && !IsEnter(key->key())) {
        return false;
    }
    if (event->type() == QEvent::ShortcutOverride) {
        event->accept();
        return true;
    }
    if (key->key() == Qt::Key_Escape) {
        Close();
    } else if (key->modifiers() & Qt::ShiftModifier) {
        FindPrevious();
    } else {
        FindNext();
    }
    return true;
}

// A search with the same text would go on to the next match: the last search ends first, its
// match kept as the selection, from which the new one starts.
void FindBar::SearchAfresh() {
    ++search_;
    view_.findText(QString());
    ShowStatus(QString());
    if (!isHidden()) {
        Search({});
    }
}

void FindBar::Search(QWebEnginePage::FindFlags flags) {
    if (box_->text().isEmpty()) {
        return;
    }
    view_.findText(box_->text(), flags,
                   [bar = QPointer<FindBar>(this),
                    search = ++search_](const QWebEngineFindTextResult& result) {
                       if (bar && bar->search_ == search) {
                           bar->ShowResult(result);
                       }
                   });
}

void FindBar::ShowResult(const QWebEngineFindTextResult& result) {
    ShowStatus(
        result.numberOfMatches() == 0
            ? QStringLiteral("No matches")
            : QStringLiteral("%1 of %2").arg(result.activeMatch()).arg(result.numberOfMatches()));
}

void FindBar::ShowStatus(const QString& count) {
    const bool loading = !count.isEmpty() && page_ && page_->IsLoading();
    status_->setText(loading ? count + QStringLiteral(" (still loading)") : count);
}

// Each page the view shows is searched in turn: what a new page has so far at once, and all of
// it once it has loaded. Answers for the page before are dropped.
void FindBar::FollowShownPage() {
    if (page_) {
        disconnect(page_, nullptr, this, nullptr);
    }
    page_ = view_.Document();
    connect(page_, &DocumentPage::LoadEnded, this, &FindBar::SearchAfresh);
    SearchAfresh();
}
