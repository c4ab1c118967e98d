/*
 * Draws a status bar split into sunken panels of given widths, side by side with a two-pixel gap,
 * the last one stretching to the bar's right edge. Owner-drawn panels are left for others to fill,
 * and PanelPlaced reports each change of such a panel's interior. LinkLabel is a caption that can
 * be clicked with the mouse, the keyboard or an assistive technology.
 */
#include "PanelStatusBar.h"

#include <qdrawutil.h>
#include <QAccessibleWidget>
#include <QMouseEvent>
#include <QPainter>

namespace {

constexpr int kPanelGap = 2;

class LinkLabelAccessible : public QAccessibleWidget {
public:
    explicit LinkLabelAccessible(LinkLabel* label) : QAccessibleWidget(label, QAccessible::Link) {}

    QStringList actionNames() const override {
        return QAccessibleWidget::actionNames() << pressAction();
    }
    void doAction(const QString& action) override {
        if (action == pressAction()) {
            // The accessible press action does what a click does.
            emit static_cast<LinkLabel*>(widget())->clicked();
        } else {
            QAccessibleWidget::doAction(action);
        }
    }
};

QAccessibleInterface* LinkLabelAccessibility(const QString& className, QObject* object) {
    // Answers only for LinkLabel widgets; for any other class, null lets Qt pick another
    // interface.
    if (className == QLatin1String("LinkLabel") && object->isWidgetType()) {
        return new LinkLabelAccessible(static_cast<LinkLabel*>(object));
    }
    return nullptr;
}

}  // namespace

PanelStatusBar::PanelStatusBar(QWidget* parent) : QStatusBar(parent) {}

void PanelStatusBar::SetPanels(std::vector<Panel> panels) {
    panels_ = std::move(panels);
    // Cleared so that each owner-drawn panel of the new list is announced again.
    placed_.assign(panels_.size(), QRect());
    PlaceOwnerDrawnPanels();
    update();
}

void PanelStatusBar::SetOwnerDrawn(int panel, bool ownerDrawn) {
    panels_.at(panel).ownerDrawn = ownerDrawn;
    // Forgetting the placement makes a panel just marked owner-drawn be announced, even if its
    // rectangle has not moved.
    placed_[panel] = QRect();
    PlaceOwnerDrawnPanels();
    update();
}

void PanelStatusBar::PlaceOwnerDrawnPanels() {
    for (int panel = 0; panel < static_cast<int>(panels_.size()); ++panel) {
        const QRect inside = PanelInterior(panel);
        if (panels_[panel].ownerDrawn && inside != placed_[panel]) {
            placed_[panel] = inside;
            emit PanelPlaced(this, panel, inside);
        }
    }
}

// Example: widths 100 and 50 on a bar 400 wide give panel 0 columns 0 to 99, and panel 1, the
// last, columns 102 to 399; the gap between them is left undrawn.
QRect PanelStatusBar::PanelFrame(int panel) const {
    int left = 0;
    for (int i = 0; i < panel; ++i) {
        left += panels_[i].width + kPanelGap;
    }
    const bool last = panel + 1 == static_cast<int>(panels_.size());
    const int right = last ? width() : left + panels_[panel].width;
    return QRect(QPoint(left, 0), QPoint(right - 1, height() - 1));
}

QRect PanelStatusBar::PanelInterior(int panel) const {
    // Inside the one-pixel shaded frame.
    return PanelFrame(panel).adjusted(1, 1, -1, -1);
}

void PanelStatusBar::paintEvent(QPaintEvent* event) {
    QStatusBar::paintEvent(event);
    QPainter painter(this);
    for (int panel = 0; panel < static_cast<int>(panels_.size()); ++panel) {
        qDrawShadePanel(&painter, PanelFrame(panel), palette(), true, 1);
    }
}

void PanelStatusBar::resizeEvent(QResizeEvent* event) {
    QStatusBar::resizeEvent(event);
    PlaceOwnerDrawnPanels();
}

LinkLabel::LinkLabel(const QString& caption, QWidget* parent) : QWidget(parent), caption_(caption) {
    // The factory is installed once per process, when the first label is made.
    [[maybe_unused]] static const bool accessible =
        (QAccessible::installFactory(&LinkLabelAccessibility), true);
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::TabFocus);
    setAccessibleName(caption);
}

void LinkLabel::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setPen(Qt::blue);
    QRect caption;
    painter.drawText(rect(), Qt::AlignCenter, caption_, &caption);
    // A dotted frame around the caption shows that the label has the keyboard; many styles draw
    // no focus frame of their own for a widget they do not know.
    if (hasFocus()) {
        painter.setPen(QPen(Qt::blue, 1, Qt::DotLine));
        painter.drawRect(QRect(caption.left() - 2, 0, caption.width() + 3, height() - 1) & rect());
    }
}

void LinkLabel::mouseReleaseEvent(QMouseEvent* event) {
    // A release outside the label, after the press was dragged off it, clicks nothing.
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint())) {
        emit clicked();
    }
}

void LinkLabel::keyPressEvent(QKeyEvent* event) {
    switch (event->key()) {
        case Qt::Key_Return:
        case Qt::Key_Enter:
        case Qt::Key_Space:
            // A held key clicks only once.
            if (!event->isAutoRepeat()) {
                emit clicked();
            }
            break;
        default:
            QWidget::keyPressEvent(event);
    }
}
