// A drawing view: every window's root view is one, and so is every view the
// program creates. Drawing commands go into its display list; painting
// replays them. It also records the mouse and the key held down, for the
// program to poll, and can turn files dropped on it into event text.
//
// The replayed drawing is kept in an image of its own, so that a repaint
// (an exposed window, a resize, a new background colour) copies pixels
// instead of replaying the whole list; new commands are replayed into it
// once, when the next frame is painted.
#pragma once

#include <QBasicTimer>
#include <QColor>
#include <QImage>
#include <QWidget>
#include <string>

#include "OrvDisplayList.h"

class OrvView : public QWidget {
public:
    OrvView(const QRect &frame, const char *name, QWidget *parent);

    void SetViewColor(const QColor &color);
    QColor ViewColor() const { return viewColor; }
    // Every view has one: grey until the program sets another.
    bool HasViewColor() const { return true; }

    OrvDisplayList &Display() { return display; }
    // Marks an area as changed; repaints are merged to one per frame.
    void Invalidate(const QRect &area);
    void InvalidateAll() { Invalidate(rect()); }
    // Empties the display list and the picture made from it.
    void ClearDrawing();
    // Paints the drawing into `painter` as the screen shows it (the view
    // colour, then the list), limited to `area`.
    void Render(QPainter &painter, const QRect &area);

    // Mouse and keys as last seen, for polling.
    int mouseOutside = 1;
    int mouseX = 0, mouseY = 0;
    int primary = 0, tertiary = 0, secondary = 0;
    std::string keyText;
    bool dropZone = false;

protected:
    void paintEvent(QPaintEvent *event) override;
    void timerEvent(QTimerEvent *event) override;
    bool event(QEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void enterEvent(QEnterEvent *event) override;
    void leaveEvent(QEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void keyReleaseEvent(QKeyEvent *event) override;
    void dragEnterEvent(QDragEnterEvent *event) override;
    void dragMoveEvent(QDragMoveEvent *event) override;
    void dropEvent(QDropEvent *event) override;

private:
    void readMouse(const QPointF &position, Qt::MouseButtons buttons);
    // Brings the kept picture up to the end of the list and to the view's size.
    void updatePicture();

    OrvDisplayList display;
    QColor viewColor{216, 216, 216};
    // The list replayed onto transparency; the view colour goes under it.
    QImage picture;
    size_t pictureUpTo = 0;  // entries already in the picture
    OrvDisplayList::State pictureState;
    QRect dirty;
    QBasicTimer frameTimer;
};
