/*
 * Draws a panel with an optional frame and a label set into the frame's top line, taking the fill
 * colour from the palette at each paint.
 */
#include "OrvBox.h"

#include <QFontMetrics>
#include <QPaintEvent>
#include <QPainter>

OrvBox::OrvBox(const QRect &frame, const char *name, const QString &label, Border border, QWidget *parent)
    : QWidget(parent), text(label), frameStyle(border) {
    setObjectName(QString::fromUtf8(name));
    setGeometry(frame);
    // Qt then skips clearing the background, so paintEvent has to cover the whole rectangle
    // itself.
    setAttribute(Qt::WA_OpaquePaintEvent);
    // The panel colour to start with; a program may set another.
    QPalette colours = palette();
    colours.setColor(backgroundRole(), QColor(216, 216, 216));
    setPalette(colours);
}

void OrvBox::paintEvent(QPaintEvent *) {
    QPainter painter(this);
    const QColor panel = palette().color(backgroundRole()), dark(152, 152, 152), light(255, 255, 255);
    painter.fillRect(rect(), panel);
    QFontMetrics metrics(font());
    // The frame runs through the middle of the label's line.
    const int top = text.isEmpty() ? 0 : metrics.height() / 2;
    // A one-pixel pen draws one past the size: height 100 and top 8 give 91, with the bottom line
    // on row 99.
    const QRect frame(0, top, width() - 1, height() - 1 - top);
    if (frameStyle == PlainBorder) {
        painter.setPen(dark);
        painter.drawRect(frame);
    } else if (frameStyle == FancyBorder) {
        painter.setPen(dark);
        painter.drawRect(frame.adjusted(0, 0, -1, -1));
        painter.setPen(light);
        painter.drawRect(frame.adjusted(1, 1, 0, 0));
    }
    if (!text.isEmpty()) {
        const int width = metrics.horizontalAdvance(text);
        // Wipes the frame line behind the label, two pixels wider at both ends.
        painter.fillRect(QRect(8, 0, width + 4, metrics.height()), panel);
        painter.setPen(Qt::black);
        painter.drawText(QPoint(10, metrics.ascent()), text);
    }
}
