/*
 * Turns what the user does with buttons, fields, sliders and colour ramps into event texts for the
 * window. Those controls report through SendControlEvent, which puts the widget's id in front and
 * hands the text to the OrvWindow around it. The slider and the colour control follow the mouse in
 * their own state, repaint while it moves and report on release. Changes made through the slider's
 * setters send nothing. The link label opens its URL instead of reporting, while the spin control
 * and the calendar only lay out and set up the Qt widgets they are built on.
 */
#include "OrvControls.h"

#include <QDesktopServices>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QUrl>
#include <algorithm>

#include "OrvWindow.h"

namespace {
// ":" and a value: written out rather than with operator+, which GCC 12
// warns about wrongly once inlined.
std::string colon(const std::string &value) {
    std::string text(":");
    text += value;
    return text;
}
}  // namespace

// The id is read when the event is sent, so the orvId property may be set after the control is
// built. An id of "go" and a rest of ":ON|" give "go:ON|". Inside a top-level widget that is not
// an OrvWindow, the event is dropped.
void SendControlEvent(QWidget *widget, const std::string &rest) {
    if (auto *window = dynamic_cast<OrvWindow *>(widget->window()))
        window->AddEvent(widget->property("orvId").toByteArray().toStdString() + rest);
}

// ---------------------------------------------------------------------------
// Buttons, check boxes, radio buttons

OrvButton::OrvButton(const QString &label, QWidget *parent) : QPushButton(label, parent) {
    connect(this, &QPushButton::clicked, this, [this]() { SendControlEvent(this, "|"); });
}

OrvCheckBox::OrvCheckBox(const QString &label, QWidget *parent) : QCheckBox(label, parent) {
    // clicked: only what the user does; the program's own changes tell nothing.
    connect(this, &QCheckBox::clicked, this, [this](bool on) { SendControlEvent(this, on ? ":ON|" : ":OFF|"); });
}

OrvRadioButton::OrvRadioButton(const QString &label, QWidget *parent) : QRadioButton(label, parent) {
    // A click on a radio button that is already on is reported too, while the button that a click
    // switches off sends nothing.
    connect(this, &QRadioButton::clicked, this, [this]() { SendControlEvent(this, "|"); });
}

// ---------------------------------------------------------------------------
// Text control

OrvTextControl::OrvTextControl(const QString &text, const QString &contents, QWidget *parent)
    : QWidget(parent), edit(new QLineEdit(contents, this)), label(new QLabel(text, this)) {
    setFocusProxy(edit);
    // QLineEdit emits returnPressed before editingFinished, so the flag is set by the time the
    // handler below runs. Without it, Return on unchanged text would send nothing.
    connect(edit, &QLineEdit::returnPressed, this, [this]() { returnPressed = true; });
    // The program hears of the text when the user presses Return, or leaves
    // the field after changing it.
    connect(edit, &QLineEdit::editingFinished, this, [this]() {
        if (!returnPressed && !edit->isModified()) return;
        returnPressed = false;
        // Clearing the mark stops a second report: "ab" and Return send ":ab|", and leaving the
        // field afterwards sends nothing until the text is edited again.
        edit->setModified(false);
        SendControlEvent(this, colon(edit->text().toUtf8().toStdString()) + "|");
    });
}

// The field outlives this object's own part while the window is taken down,
// and losing the focus then would report to a half-destroyed control.
OrvTextControl::~OrvTextControl() { disconnect(edit, nullptr, this, nullptr); }

void OrvTextControl::SetLabel(const QString &text) {
    label->setText(text);
    // The field starts 5 pixels after the label, also after an empty one.
    SetDivider(label->fontMetrics().horizontalAdvance(text) + 5);
}

void OrvTextControl::SetDivider(int x) {
    divider = std::max(0, x);
    // The control's size has not changed, so Qt sends no resize event; the handler is called
    // directly, and a null event is fine because it never looks at it.
    resizeEvent(nullptr);
}

void OrvTextControl::resizeEvent(QResizeEvent *) {
    const int w = width(), h = height();
    // A divider beyond the width is cut only for this layout: with a divider of 60, a width of 40
    // leaves the field no room, and widening to 200 gives it 140 again.
    const int d = std::min(divider, w);
    label->setGeometry(0, 0, d, h);
    label->setVisible(d > 0);
    edit->setGeometry(d, 0, w - d, h);
}

// ---------------------------------------------------------------------------
// Slider

OrvSlider::OrvSlider(const QString &text, int low, int high, QWidget *parent)
    : QWidget(parent), label(text), min(std::min(low, high)), max(std::max(low, high)), value(min), reported(min) {
    // A plain QWidget takes no focus, and keyPressEvent would never be reached.
    setFocusPolicy(Qt::StrongFocus);
}

void OrvSlider::SetValue(int v) {
    value = std::clamp(v, min, max);
    // Counting the program's value as reported keeps it from being sent back, also when a later
    // drag ends on that same value.
    reported = value;
    update();
}

void OrvSlider::SetLimitLabels(const QString &low, const QString &high) {
    minLabel = low;
    maxLabel = high;
    update();
}

void OrvSlider::SetHashMarks(int where, int count) {
    marks = where;
    markCount = std::clamp(count, 0, 10000);
    update();
}

void OrvSlider::SetBarColor(const QColor &c) {
    barColor = c;
    update();
}

void OrvSlider::UseFillColor(const QColor &c) {
    fillColor = c;
    useFill = true;
    update();
}

QSize OrvSlider::sizeHint() const {
    const int line = fontMetrics().height();
    return vertical ? QSize(60, 120) : QSize(150, 2 * line + thickness + 16);
}

// The bar: between the label line at the top and the limit labels below
// (horizontal), or down the middle (vertical).
QRect OrvSlider::barRect() const {
    const int line = fontMetrics().height();
    const int top = label.isEmpty() ? 0 : line + 2;
    const int bottom = (minLabel.isEmpty() && maxLabel.isEmpty()) ? 0 : line + 2;
    const int thumb = 12;
    // Half a thumb stays free at each end, so the thumb fits at both limits. The vertical bar
    // reserves the limit label's line at both ends, because the maximum stands above it and the
    // minimum below. At a height of 120 with a line of 15, no label and limit labels set, the bar
    // starts at 6 + 17 = 23 and is 120 - 34 - 12 = 74 high.
    if (vertical) {
        const int x = (width() - thickness) / 2;
        return QRect(x, top + thumb / 2 + bottom, thickness, std::max(1, height() - top - 2 * bottom - thumb));
    }
    const int y = top + std::max(0, (height() - top - bottom - thickness) / 2);
    return QRect(thumb / 2 + 1, y, std::max(1, width() - thumb - 2), thickness);
}

int OrvSlider::position(int v) const {
    const QRect bar = barRect();
    // Equal limits would divide by zero, so they put the thumb at the minimum's end. From 0 to
    // 100, a value of 25 on a bar at 7 and 136 wide stands at 7 + int(0.25 * 135) = 40.
    const double f = max == min ? 0.0 : double(v - min) / double(max - min);
    // A vertical slider has its minimum at the bottom.
    return vertical ? bar.bottom() - int(f * (bar.height() - 1)) : bar.left() + int(f * (bar.width() - 1));
}

int OrvSlider::valueAt(QPoint p) const {
    const QRect bar = barRect();
    double f = vertical ? double(bar.bottom() - p.y()) / std::max(1, bar.height() - 1)
                        : double(p.x() - bar.left()) / std::max(1, bar.width() - 1);
    // Clamping lets a drag run past the bar and hold the limit; the 0.5 rounds to the nearest
    // value. From 0 to 10 on a bar at 7 and 136 wide, x 60 gives 53 / 135 = 0.39 and so 4.
    f = std::clamp(f, 0.0, 1.0);
    return min + int(f * (double(max) - min) + 0.5);
}

void OrvSlider::paintEvent(QPaintEvent *) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing, false);
    const QFontMetrics fm = fontMetrics();
    const QColor text = palette().color(QPalette::WindowText);
    p.setPen(text);
    if (!label.isEmpty()) p.drawText(0, fm.ascent(), label);
    const QRect bar = barRect();
    p.fillRect(bar, barColor);
    p.setPen(barColor.darker(150));
    p.drawRect(bar.adjusted(0, 0, -1, -1));
    const int at = position(value);
    if (useFill) {
        // The fill runs from the minimum's end to the thumb and is empty at the minimum. It lies
        // inside the bar's outline, and the thumb is drawn over its end later.
        QRect fill = vertical ? QRect(bar.left() + 1, at, bar.width() - 2, bar.bottom() - at)
                              : QRect(bar.left() + 1, bar.top() + 1, at - bar.left(), bar.height() - 2);
        p.fillRect(fill, fillColor);
    }
    // Hash marks on either side of the bar, evenly spread over it.
    if (markCount > 0 && marks) {
        p.setPen(text);
        // One mark would make n - 1 zero, so at least two are drawn, one at each end. Five marks
        // on a bar 136 wide stand at 0, 33, 67, 101 and 135 from its left.
        const int n = std::max(2, markCount);
        for (int i = 0; i < n; ++i) {
            if (vertical) {
                const int y = bar.top() + (bar.height() - 1) * i / (n - 1);
                if (marks & MarksTopLeft) p.drawLine(bar.left() - 8, y, bar.left() - 3, y);
                if (marks & MarksBottomRight) p.drawLine(bar.right() + 3, y, bar.right() + 8, y);
            } else {
                const int x = bar.left() + (bar.width() - 1) * i / (n - 1);
                if (marks & MarksTopLeft) p.drawLine(x, bar.top() - 8, x, bar.top() - 3);
                if (marks & MarksBottomRight) p.drawLine(x, bar.bottom() + 3, x, bar.bottom() + 8);
            }
        }
    }
    // The thumb: a block across the bar, or a triangle pointing at it.
    const QColor face(235, 235, 235), edge(90, 90, 90);
    p.setPen(edge);
    p.setBrush(face);
    if (triangle) {
        QPainterPath path;
        if (vertical) {
            path.moveTo(bar.right() + 1, at);
            path.lineTo(bar.right() + 9, at - 6);
            path.lineTo(bar.right() + 9, at + 6);
        } else {
            path.moveTo(at, bar.bottom() + 1);
            path.lineTo(at - 6, bar.bottom() + 9);
            path.lineTo(at + 6, bar.bottom() + 9);
        }
        path.closeSubpath();
        p.drawPath(path);
    } else if (vertical) {
        p.drawRect(bar.left() - 4, at - 5, bar.width() + 8, 10);
    } else {
        p.drawRect(at - 5, bar.top() - 4, 10, bar.height() + 8);
    }
    p.setPen(text);
    if (vertical) {
        if (!maxLabel.isEmpty())
            p.drawText(QRect(0, bar.top() - 6 - fm.height(), width(), fm.height()), Qt::AlignHCenter, maxLabel);
        if (!minLabel.isEmpty())
            p.drawText(QRect(0, bar.bottom() + 6, width(), fm.height()), Qt::AlignHCenter, minLabel);
    } else {
        const int y = height() - fm.descent() - 1;
        if (!minLabel.isEmpty()) p.drawText(0, y, minLabel);
        if (!maxLabel.isEmpty()) p.drawText(width() - fm.horizontalAdvance(maxLabel) - 1, y, maxLabel);
    }
    if (hasFocus()) {
        p.setPen(QPen(palette().color(QPalette::Highlight), 1, Qt::DotLine));
        p.setBrush(Qt::NoBrush);
        p.drawRect(bar.adjusted(-2, -2, 1, 1));
    }
}

void OrvSlider::changed() {
    // The program hears the value once the user lets go, and only a new one.
    if (value == reported) return;
    reported = value;
    SendControlEvent(this, colon(std::to_string(value)) + "|");
}

void OrvSlider::mousePressEvent(QMouseEvent *event) {
    if (event->button() != Qt::LeftButton) return;
    dragging = true;
    value = valueAt(event->position().toPoint());
    update();
}

void OrvSlider::mouseMoveEvent(QMouseEvent *event) {
    if (!dragging) return;
    value = valueAt(event->position().toPoint());
    update();
}

void OrvSlider::mouseReleaseEvent(QMouseEvent *event) {
    // Letting go of another button in mid-drag neither ends the drag nor reports.
    if (!dragging || event->button() != Qt::LeftButton) return;
    dragging = false;
    value = valueAt(event->position().toPoint());
    update();
    changed();
}

void OrvSlider::keyPressEvent(QKeyEvent *event) {
    int step = 0;
    switch (event->key()) {
        case Qt::Key_Left:
        case Qt::Key_Down: step = -1; break;
        case Qt::Key_Right:
        case Qt::Key_Up: step = 1; break;
        default: QWidget::keyPressEvent(event); return;
    }
    // Each key press reports at once. At a limit the clamp leaves the value as it was, and
    // changed() sends nothing.
    value = std::clamp(value + step, min, max);
    update();
    changed();
}

// ---------------------------------------------------------------------------
// Colour control

namespace {
// A ramp is 256 pixels wide so that x on it is the component's value, 0 to 255, with no scaling in
// pick() or paintEvent. The swatch is as high as the four ramps together, 48 pixels.
constexpr int RAMP_WIDTH = 256, RAMP_HEIGHT = 12, SWATCH = 4 * RAMP_HEIGHT;
}

OrvColorControl::OrvColorControl(QWidget *parent) : QWidget(parent) {}

QSize OrvColorControl::sizeHint() const { return QSize(RAMP_WIDTH + 8 + SWATCH, 4 * RAMP_HEIGHT); }

void OrvColorControl::paintEvent(QPaintEvent *) {
    QPainter p(this);
    for (int r = 0; r < 4; ++r) {
        QLinearGradient ramp(0, 0, RAMP_WIDTH, 0);
        ramp.setColorAt(0, Qt::black);
        ramp.setColorAt(1, r == 0 ? Qt::white : r == 1 ? Qt::red : r == 2 ? Qt::green : Qt::blue);
        p.fillRect(0, r * RAMP_HEIGHT, RAMP_WIDTH, RAMP_HEIGHT - 1, ramp);
    }
    // Where each component stands on its ramp.
    p.setPen(Qt::white);
    const int components[3] = {color.red(), color.green(), color.blue()};
    for (int c = 0; c < 3; ++c) {
        const int y = (c + 1) * RAMP_HEIGHT;
        p.drawLine(components[c], y, components[c], y + RAMP_HEIGHT - 2);
    }
    p.fillRect(RAMP_WIDTH + 8, 0, SWATCH, SWATCH - 1, color);
    p.setPen(Qt::black);
    p.drawRect(RAMP_WIDTH + 8, 0, SWATCH - 1, SWATCH - 2);
}

// row was chosen at the press, so a drag that strays over another ramp goes on changing the same
// component, and x beyond either end counts as 0 or 255. The top ramp sets all three components to
// one grey.
void OrvColorControl::pick(QPoint at) {
    const int v = std::clamp(at.x(), 0, 255);
    switch (row) {
        case 0: color = QColor(v, v, v); break;
        case 1: color.setRed(v); break;
        case 2: color.setGreen(v); break;
        case 3: color.setBlue(v); break;
        default: return;
    }
    update();
}

void OrvColorControl::mousePressEvent(QMouseEvent *event) {
    const QPoint at = event->position().toPoint();
    if (event->button() != Qt::LeftButton || at.x() >= RAMP_WIDTH) return;
    // y 30 gives row 2, the green ramp; a press below the last ramp counts as blue.
    row = std::clamp(at.y() / RAMP_HEIGHT, 0, 3);
    pick(at);
}

void OrvColorControl::mouseMoveEvent(QMouseEvent *event) {
    if (row >= 0) pick(event->position().toPoint());
}

void OrvColorControl::mouseReleaseEvent(QMouseEvent *event) {
    if (row < 0) return;
    pick(event->position().toPoint());
    row = -1;
    // Sent once per drag, even when the colour ends up unchanged: 200, 10 and 0 give ":200:10:0|".
    SendControlEvent(this, colon(std::to_string(color.red())) + colon(std::to_string(color.green())) +
                               colon(std::to_string(color.blue())) + "|");
}

// ---------------------------------------------------------------------------
// Link label

OrvTextURL::OrvTextURL(const QString &text, const QString &link, QWidget *parent) : QLabel(text, parent), url(link) {
    setCursor(Qt::PointingHandCursor);
    useColor(normal);
}

void OrvTextURL::useColor(const QColor &c) {
    QPalette p = palette();
    p.setColor(QPalette::WindowText, c);
    setPalette(p);
}

// A null pointer leaves that colour as it is. The label is recoloured at once for its present
// state, where a press goes before hovering.
void OrvTextURL::SetColors(const QColor *n, const QColor *c, const QColor *h) {
    if (n) normal = *n;
    if (c) click = *c;
    if (h) hover = *h;
    useColor(pressed ? click : inside ? hover : normal);
}

void OrvTextURL::enterEvent(QEnterEvent *) {
    inside = true;
    useColor(pressed ? click : hover);
}

void OrvTextURL::leaveEvent(QEvent *) {
    inside = false;
    useColor(pressed ? click : normal);
}

void OrvTextURL::mousePressEvent(QMouseEvent *event) {
    if (event->button() != Qt::LeftButton) return;
    pressed = true;
    useColor(click);
}

void OrvTextURL::mouseReleaseEvent(QMouseEvent *event) {
    // A release without a press on the label does nothing. Dragging off before letting go cancels
    // the click, though pressed is cleared either way.
    if (!pressed || event->button() != Qt::LeftButton) return;
    pressed = false;
    useColor(inside ? hover : normal);
    // A click is a press and a release over the label; the desktop's handler
    // for the URL's kind opens it.
    if (rect().contains(event->position().toPoint())) QDesktopServices::openUrl(QUrl::fromUserInput(url));
}

// ---------------------------------------------------------------------------
// Spin control

OrvSpinControl::OrvSpinControl(const QString &text, int low, int high, int step, QWidget *parent)
    : QWidget(parent), spin(new QSpinBox(this)), label(new QLabel(this)) {
    spin->setRange(std::min(low, high), std::max(low, high));
    spin->setSingleStep(std::max(1, step));
    setFocusProxy(spin);
    SetLabel(text);
}

void OrvSpinControl::SetLabel(const QString &text) {
    label->setText(text);
    const int divider = text.isEmpty() ? 0 : label->fontMetrics().horizontalAdvance(text) + 5;
    // The size hint depends on the range, which is why the constructor sets the range before
    // calling SetLabel. The control then takes the size of its parts: a label 30 wide and a field
    // hint of 45 by 24 give a divider of 35, a field of 60 and 95 by 24 in all.
    const QSize field = spin->sizeHint();
    label->setGeometry(0, 0, divider, field.height());
    label->setVisible(divider > 0);
    spin->setGeometry(divider, 0, std::max(field.width(), 60), field.height());
    resize(divider + spin->width(), field.height());
}

// ---------------------------------------------------------------------------
// Calendar

OrvCalendar::OrvCalendar(int day, int month, int year, bool first, int divider, QWidget *parent)
    : QDateEdit(parent), monthFirst(first) {
    const QString d = divider == 1 ? "/" : divider == 2 ? "-" : ".";
    format = monthFirst ? "MM" + d + "dd" + d + "yyyy" : "dd" + d + "MM" + d + "yyyy";
    setDisplayFormat(format);
    setCalendarPopup(true);
    // QDateEdit's default minimum lies in the eighteenth century, so this has to come before
    // SetDate for earlier years to be accepted.
    setMinimumDate(QDate(1, 1, 1));
    // A date that does not exist shows today instead.
    if (!SetDate(day, month, year)) setDate(QDate::currentDate());
}

// On failure the date shown stays as it was: 30 February is refused, and so is a year that does
// not fit the four digits of the format.
bool OrvCalendar::SetDate(int day, int month, int year) {
    QDate date(year, month, day);
    if (!date.isValid() || year < 1 || year > 9999) return false;
    setDate(date);
    return true;
}

// Uses the display format, so with the month first and "/" between, 5 March 2020 reads
// "03/05/2020".
std::string OrvCalendar::Text() const { return date().toString(format).toStdString(); }

// ---------------------------------------------------------------------------
// Picture buttons

OrvPictureButton::OrvPictureButton(bool twoState, QWidget *parent) : QAbstractButton(parent) {
    setCheckable(twoState);
    if (twoState)
        connect(this, &QAbstractButton::clicked, this,
                [this](bool on) { SendControlEvent(this, on ? ":ON|" : ":OFF|"); });
    else
        connect(this, &QAbstractButton::clicked, this, [this]() { SendControlEvent(this, "|"); });
}

void OrvPictureButton::paintEvent(QPaintEvent *) {
    QPainter p(this);
    // A two-state button is lit while checked, a plain one only while held down. When disabled,
    // only a checked two-state button uses disabledOn; a plain one shows disabledOff.
    const bool lit = isCheckable() ? isChecked() : isDown();
    const QPixmap &picture = isEnabled() ? (lit ? on : off) : (lit && isCheckable() ? disabledOn : disabledOff);
    p.drawPixmap(0, 0, picture);
}
