#include "PanelStatusBar.h"

#include <qdrawutil.h>
#include <QMouseEvent>
#include <QPainter>

namespace {
constexpr int kPanelGap = 2;
}

PanelStatusBar::PanelStatusBar(QWidget* parent) : QStatusBar(parent) {}

void PanelStatusBar::SetPanels(std::vector<Panel> panels) {
    panels_ = std::move(panels);
    placed_.assign(panels_.size(), QRect());
    PlaceOwnerDrawnPanels();
    update();
}

void PanelStatusBar::SetOwnerDrawn(int panel, bool ownerDrawn) {
    panels_.at(panel).ownerDrawn = ownerDrawn;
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
    setCursor(Qt::PointingHandCursor);
}

void LinkLabel::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setPen(Qt::blue);
    painter.drawText(rect(), Qt::AlignCenter, caption_);
}

void LinkLabel::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint())) {
        emit clicked();
    }
}
