#pragma once

#include <vector>

#include <QStatusBar>

// A status bar divided into panels with the lowered bevel, the last reaching to the right end.
// Owner-drawn panels leave their inside to the owner, which places a widget there: PanelPlaced
// tells it where that inside is, whenever it moves or changes size. Raising it while painting
// would let the widget's own repaint ask for the next paint of the bar, without end.
class PanelStatusBar : public QStatusBar {
    Q_OBJECT
public:
    struct Panel {
        int width;  // ignored for the last panel
        bool ownerDrawn = false;
    };

    explicit PanelStatusBar(QWidget* parent = nullptr);

    void SetPanels(std::vector<Panel> panels);
    void SetOwnerDrawn(int panel, bool ownerDrawn);
    // The inside of a panel, within its bevel, in status-bar coordinates.
    QRect PanelInterior(int panel) const;

signals:
    void PanelPlaced(PanelStatusBar* statusBar, int panel, const QRect& rect);

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    QRect PanelFrame(int panel) const;
    void PlaceOwnerDrawnPanels();

    std::vector<Panel> panels_;
    std::vector<QRect> placed_;  // the inside last reported for each panel
};

// A flat, borderless text label that acts as a link: clicked, or Enter or Space once Tab has given
// it the keyboard. Screen readers know it as a link by its caption, and can follow it.
class LinkLabel : public QWidget {
    Q_OBJECT
public:
    explicit LinkLabel(const QString& caption, QWidget* parent = nullptr);
    QString Caption() const { return caption_; }

signals:
    void clicked();

protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    QString caption_;
};
