// A drawing view: every window's root view is one, and so is every view the
// program creates. It keeps a display list of drawing commands that it
// replays whenever it is painted.
#pragma once

#include <QColor>
#include <QWidget>
#include <vector>

class OrvView : public QWidget {
public:
    // One entry of the display list.
    struct Item {
        enum Kind { HighColor, LowColor } kind;
        QColor color;
    };

    OrvView(const QRect &frame, const char *name, QWidget *parent);

    void SetViewColor(const QColor &color);
    bool HasViewColor() const { return hasViewColor; }
    QColor ViewColor() const { return viewColor; }
    void AddItem(const Item &item);
    void ClearDisplayList() { items.clear(); }
    const std::vector<Item> &DisplayList() const { return items; }

    // Current drawing state, as the last colour entries left it.
    QColor high{0, 0, 0};
    QColor low{255, 255, 255};
    bool alphaMode = false;  // draw blending (alpha below 255) instead of copying

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    std::vector<Item> items;
    QColor viewColor;
    bool hasViewColor = false;
};
