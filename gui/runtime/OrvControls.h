// The controls a program places in its views. Each is the nearest Qt widget,
// or a small widget of our own where Qt has nothing that looks and behaves
// as the control should (slider, colour control, picture buttons, link).
// A control's object name is the id the program gave it; what the user does
// with it becomes event text in its window.
#pragma once

#include <QAbstractButton>
#include <QCheckBox>
#include <QDateEdit>
#include <QLabel>
#include <QLineEdit>
#include <QPixmap>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QWidget>
#include <string>

// Sends an event text for `widget` to its window: the widget's id followed by
// `rest` ("|", ":ON|", ...).
void SendControlEvent(QWidget *widget, const std::string &rest);

// What every control in the narrow sense has: a label and an enabled state.
class OrvControl {
public:
    virtual ~OrvControl() = default;
    virtual void SetLabel(const QString &label) = 0;
};

class OrvButton : public QPushButton, public OrvControl {
public:
    OrvButton(const QString &label, QWidget *parent);
    void SetLabel(const QString &label) override { setText(label); }
};

class OrvCheckBox : public QCheckBox, public OrvControl {
public:
    OrvCheckBox(const QString &label, QWidget *parent);
    void SetLabel(const QString &label) override { setText(label); }
};

// Radio buttons with the same parent view form one group.
class OrvRadioButton : public QRadioButton, public OrvControl {
public:
    OrvRadioButton(const QString &label, QWidget *parent);
    void SetLabel(const QString &label) override { setText(label); }
};

// A label and a one-line entry field right of it; the divider is where the
// field starts.
class OrvTextControl : public QWidget, public OrvControl {
public:
    OrvTextControl(const QString &label, const QString &text, QWidget *parent);
    ~OrvTextControl() override;
    void SetLabel(const QString &label) override;
    void SetDivider(int x);
    QLineEdit *edit;

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    QLabel *label;
    int divider = 0;
    bool returnPressed = false;
};

// A slider with a label above the bar, limit labels below it, hash marks,
// a block or triangle thumb, a bar colour and an optional fill colour.
class OrvSlider : public QWidget, public OrvControl {
public:
    OrvSlider(const QString &label, int min, int max, QWidget *parent);
    void SetLabel(const QString &text) override {
        label = text;
        update();
    }
    void SetValue(int v);
    int Value() const { return value; }
    void SetVertical(bool v) {
        vertical = v;
        update();
    }
    void SetTriangle(bool t) {
        triangle = t;
        update();
    }
    void SetBarThickness(int t) { thickness = t; }
    void SetLimitLabels(const QString &low, const QString &high);
    enum Marks { MarksNone = 0, MarksTopLeft = 1, MarksBottomRight = 2, MarksBoth = 3 };
    void SetHashMarks(int where, int count);
    void SetBarColor(const QColor &c);
    void UseFillColor(const QColor &c);
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    QRect barRect() const;
    int valueAt(QPoint p) const;
    int position(int v) const;  // along the bar, in pixels
    void changed();

    QString label, minLabel, maxLabel;
    int min, max, value;
    bool vertical = false, triangle = false, dragging = false;
    int thickness = 6;
    int marks = MarksNone, markCount = 0;
    QColor barColor{200, 200, 200};
    QColor fillColor;
    bool useFill = false;
    int reported;  // the value last told to the program
};

// Four ramps (grey, red, green, blue) and a swatch of the chosen colour.
class OrvColorControl : public QWidget, public OrvControl {
public:
    explicit OrvColorControl(QWidget *parent);
    void SetLabel(const QString &) override {}
    void SetColor(const QColor &c) {
        color = c;
        update();
    }
    QColor Color() const { return color; }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    void pick(QPoint p);
    QColor color{0, 0, 0};
    int row = -1;  // the ramp being dragged
};

// A link label: its text in the label colour, the hover colour under the
// pointer and the click colour while pressed; a click opens the URL.
class OrvTextURL : public QLabel {
public:
    OrvTextURL(const QString &text, const QString &url, QWidget *parent);
    void SetColors(const QColor *normal, const QColor *click, const QColor *hover);

protected:
    void enterEvent(QEnterEvent *event) override;
    void leaveEvent(QEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    void useColor(const QColor &c);
    QString url;
    QColor normal{0, 0, 255}, click{255, 0, 0}, hover{100, 100, 255};
    bool inside = false, pressed = false;
};

// A label and a number field with its limits and step; tells the program nothing.
class OrvSpinControl : public QWidget, public OrvControl {
public:
    OrvSpinControl(const QString &label, int min, int max, int step, QWidget *parent);
    void SetLabel(const QString &text) override;
    QSpinBox *spin;

private:
    QLabel *label;
};

// A date field with a pop-up calendar; the date text puts day and month in
// the order of `monthFirst`, each followed by the divider.
class OrvCalendar : public QDateEdit, public OrvControl {
public:
    OrvCalendar(int day, int month, int year, bool monthFirst, int divider, QWidget *parent);
    void SetLabel(const QString &) override {}
    bool MonthFirst() const { return monthFirst; }
    bool SetDate(int day, int month, int year);  // false (and no change) for a date that does not exist
    std::string Text() const;

private:
    bool monthFirst;
    QString format;
};

// A button drawn with the program's images: one-state (a push button) or
// two-state (a check box).
class OrvPictureButton : public QAbstractButton, public OrvControl {
public:
    OrvPictureButton(bool twoState, QWidget *parent);
    void SetLabel(const QString &) override {}
    // off: normal (one-state) or unchecked image; on: pressed or checked.
    QPixmap off, on, disabledOff, disabledOn;

protected:
    void paintEvent(QPaintEvent *) override;
    QSize sizeHint() const override { return off.size(); }
};
