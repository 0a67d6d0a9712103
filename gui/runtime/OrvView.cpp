#include "OrvView.h"

#include <QPaintEvent>
#include <QPainter>

OrvView::OrvView(const QRect &frame, const char *name, QWidget *parent) : QWidget(parent) {
    setObjectName(QString::fromUtf8(name));
    setGeometry(frame);
}

void OrvView::SetViewColor(const QColor &color) {
    viewColor = color;
    hasViewColor = true;
    update();
}

void OrvView::AddItem(const Item &item) {
    items.push_back(item);
    if (item.kind == Item::HighColor)
        high = item.color;
    else
        low = item.color;
    update();
}

void OrvView::paintEvent(QPaintEvent *event) {
    QPainter painter(this);
    if (hasViewColor) painter.fillRect(event->rect(), viewColor);
    // Replaying the list brings the drawing state to where the program left it.
    QColor h(0, 0, 0), l(255, 255, 255);
    for (const Item &item : items) {
        if (item.kind == Item::HighColor)
            h = item.color;
        else
            l = item.color;
    }
    painter.setPen(h);
    painter.setBackground(l);
}
