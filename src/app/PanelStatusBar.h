#pragma once

#include <vector>

#include <QStatusBar>

// A status bar divided into panels with the lowered bevel, the last reaching to the right end.
// Owner-drawn panels leave their inside to the DrawPanel signal, raised each time they are drawn.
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
    void DrawPanel(PanelStatusBar* statusBar, int panel, const QRect& rect);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QRect PanelFrame(int panel) const;

    std::vector<Panel> panels_;
};

// A flat, borderless text label that acts as a link.
class LinkLabel : public QWidget {
    Q_OBJECT
public:
    LinkLabel(const QString& caption, QWidget* parent = nullptr);
    QString Caption() const { return caption_; }

signals:
    void clicked();

protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    QString caption_;
};
