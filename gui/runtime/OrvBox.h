// A framed box with an optional label: a container for other widgets, drawn
// with no border, a plain line or a raised-and-sunk ("fancy") frame. Widgets
// go into it by its id; it takes no drawing commands.
#pragma once

#include <QString>
#include <QWidget>

class OrvBox : public QWidget {
public:
    enum Border { NoBorder, PlainBorder, FancyBorder };
    OrvBox(const QRect &frame, const char *name, const QString &label, Border border, QWidget *parent);

    Border border() const { return frameStyle; }
    const QString &label() const { return text; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QString text;
    Border frameStyle;
};
