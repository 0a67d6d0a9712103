// The control operations: creating buttons, check boxes, radio buttons, text
// controls, sliders, colour controls, static texts, link labels, spin
// controls, calendars and picture buttons, changing and reading them, and the
// options every control has.
#include <QImageReader>
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "FollowLayout.h"
#include "OrvControls.h"
#include "OrvInterface.h"
#include "OrvView.h"
#include "OrvWindow.h"
#include "option_words.h"

namespace {

// Positions as Qt's int pixels, keeping absurd values harmless.
int pixels(double value) {
    // std::clamp would hand a NaN on to the cast, where the conversion to int is undefined.
    if (std::isnan(value)) return 0;
    // The limit of a million either way fits an int and leaves room for adding sizes to a position
    // without overflow.
    return static_cast<int>(std::clamp(value, -1e6, 1e6));
}

// A null text becomes an empty string, so the operations below can pass their arguments on
// untested.
QString utf8(const char *text) { return QString::fromUtf8(text ? text : ""); }

// Colour components taken modulo 256, as they are packed into bytes.
QColor bytes(int r, int g, int b) {
    // The casts keep the low eight bits: 256 becomes 0, 300 becomes 44 and -1 becomes 255.
    return QColor(static_cast<uint8_t>(r), static_cast<uint8_t>(g), static_cast<uint8_t>(b));
}

// The common end of every creation: the control gets its id, follows its
// parent's edges as the window's layout says, and appears.
void adopt(OrvInterface *application, QWidget *control, const char *id, OrvWindow *window) {
    // Callers set the control's geometry before they come here, so it appears in its place at
    // once. They also pass a window that LookupView has filled in, since its layout is read
    // without a test.
    application->NameWidget(control, id);
    Follow::Set(control, Follow::ForLayout(window->layout));
    control->show();
}

// BControl::SetValue for every control that has a value.
void setValue(QWidget *widget, int value) {
    // Radio buttons are tested before QAbstractButton because they are one too, and the general
    // branch would not be able to switch them off. A null widget fails each cast, so nothing
    // happens.
    if (auto *radio = dynamic_cast<QRadioButton *>(widget)) {
        if (value) {
            radio->setChecked(true);
        } else {
            // An exclusive radio button cannot be switched off on its own.
            radio->setAutoExclusive(false);
            radio->setChecked(false);
            // Exclusive again, so that the next radio button chosen in the group switches the
            // others off as usual.
            radio->setAutoExclusive(true);
        }
    } else if (auto *button = dynamic_cast<QAbstractButton *>(widget)) {
        // A plain push button is not checkable and has no value to set, so it is left alone.
        if (button->isCheckable()) button->setChecked(value != 0);
    } else if (auto *slider = dynamic_cast<OrvSlider *>(widget)) {
        slider->SetValue(value);
    } else if (auto *spinner = dynamic_cast<OrvSpinControl *>(widget)) {
        spinner->spin->setValue(value);
    }
}

// An image file, relative paths from the current directory; null when it
// cannot be read.
QPixmap loadImage(const char *path) {
    if (!path || !*path) return QPixmap();
    QImageReader reader(QString::fromUtf8(path));
    // Turns or mirrors the picture as the orientation stored in the file says, for example in a
    // photo.
    reader.setAutoTransform(true);
    QImage image = reader.read();
    // A null pixmap has the size 0 x 0, which the picture buttons below rely on for their empty
    // frame.
    return image.isNull() ? QPixmap() : QPixmap::fromImage(image);
}

// A date text cut by position: characters 0-1, 3-4 and 6-9, each read as a
// decimal number (missing digits read as 0).
void cutDate(const char *date, int pieces[3]) {
    const std::string text = date ? date : "";
    // Start and length of each piece. "25/12/2024" gives 25, 12 and 2024. The separators are not
    // looked at, so day and month need their leading zeros: "5/1/2024" is cut into "5/", "/2" and
    // "24" and gives 5, 0 and 24.
    const size_t at[3] = {0, 3, 6}, length[3] = {2, 2, 4};
    for (int i = 0; i < 3; ++i) {
        // substr throws when the start lies beyond the end, so a short text gets an empty piece
        // instead. A piece that is only partly there is cut at the end of the text.
        std::string piece = at[i] < text.size() ? text.substr(at[i], length[i]) : "";
        pieces[i] = static_cast<int>(strtol(piece.c_str(), nullptr, 10));
    }
}

}  // namespace

// ---------------------------------------------------------------------------
// Creating

void OrvInterface::CreateButton(const QRect &frame, const char *id, const char *label, const char *view) {
    OrvWindow *window = nullptr;
    QWidget *parent = LookupView(view, &window);
    // Without a parent nothing is created. The other creating operations start with the same
    // lookup and test.
    if (!parent) return;
    auto *button = new OrvButton(utf8(label), parent);
    button->setGeometry(frame);
    adopt(this, button, id, window);
}

void OrvInterface::CreateCheckBox(double x, double y, const char *id, const char *label, int value, const char *view) {
    OrvWindow *window = nullptr;
    QWidget *parent = LookupView(view, &window);
    if (!parent) return;
    auto *box = new OrvCheckBox(utf8(label), parent);
    // The 1 x 1 size is only a placeholder that sets the position; the next line takes the real
    // size from the label and style.
    box->setGeometry(pixels(x), pixels(y), 1, 1);
    box->resize(box->sizeHint());
    // Only a value above 0 checks the box here, while CheckboxSet takes any value other than 0,
    // negative ones included.
    if (value > 0) box->setChecked(true);
    adopt(this, box, id, window);
}

void OrvInterface::CreateRadioButton(double x, double y, const char *id, const char *label, int value,
                                     const char *view) {
    OrvWindow *window = nullptr;
    QWidget *parent = LookupView(view, &window);
    if (!parent) return;
    auto *radio = new OrvRadioButton(utf8(label), parent);
    radio->setGeometry(pixels(x), pixels(y), 1, 1);
    radio->resize(radio->sizeHint());
    // Radio buttons with the same parent form a group in Qt, so checking the new one switches off
    // the one that was on.
    if (value > 0) radio->setChecked(true);
    adopt(this, radio, id, window);
}

void OrvInterface::CreateTextControl(const QRect &frame, const char *id, const char *label, const char *text,
                                     const char *view) {
    OrvWindow *window = nullptr;
    QWidget *parent = LookupView(view, &window);
    if (!parent) return;
    auto *control = new OrvTextControl(utf8(label), utf8(text), parent);
    control->setGeometry(frame);
    control->SetLabel(utf8(label));  // places the divider after the label
    adopt(this, control, id, window);
}

void OrvInterface::CreateText(double x, double y, const char *id, const char *text, const char *view) {
    OrvWindow *window = nullptr;
    QWidget *parent = LookupView(view, &window);
    if (!parent) return;
    auto *label = new QLabel(utf8(text), parent);
    const QFontMetrics metrics = label->fontMetrics();
    // The frame fits one line of the text in the label's own font, with two pixels to spare: an
    // advance of 60 gives a width of 62.
    label->setGeometry(pixels(x), pixels(y), metrics.horizontalAdvance(label->text()) + 2, metrics.height());
    adopt(this, label, id, window);
}

void OrvInterface::Slider(const QRect &frame, const char *id, const char *label, int min, int max, const char *view) {
    // Both forms end in the overload with options, so a change to how sliders are created belongs
    // there.
    Slider(frame, id, label, min, max, "", view);
}

void OrvInterface::Slider(const QRect &frame, const char *id, const char *label, int min, int max, const char *options,
                          const char *view) {
    OrvWindow *window = nullptr;
    QWidget *parent = LookupView(view, &window);
    if (!parent) return;
    auto *slider = new OrvSlider(utf8(label), min, max, parent);
    // The two option words are independent, so a slider can be both vertical and triangular. They
    // are applied before the geometry is set.
    if (has_word(options, "vertical")) {
        slider->SetVertical(true);
        slider->SetBarThickness(10);
    }
    if (has_word(options, "triangle")) slider->SetTriangle(true);
    slider->setGeometry(frame);
    adopt(this, slider, id, window);
}

void OrvInterface::ColorControl(double x, double y, const char *id, const char *view) {
    OrvWindow *window = nullptr;
    QWidget *parent = LookupView(view, &window);
    if (!parent) return;
    auto *control = new OrvColorControl(parent);
    // The caller gives only the corner; the size is the control's own hint.
    control->setGeometry(QRect(QPoint(pixels(x), pixels(y)), control->sizeHint()));
    adopt(this, control, id, window);
}

void OrvInterface::TextURL(double x, double y, const char *id, const char *text, const char *url, const char *view) {
    OrvWindow *window = nullptr;
    QWidget *parent = LookupView(view, &window);
    if (!parent) return;
    auto *link = new OrvTextURL(utf8(text), utf8(url), parent);
    const QFontMetrics metrics = link->fontMetrics();
    // Measured like the static text in CreateText, with the link's own font.
    link->setGeometry(pixels(x), pixels(y), metrics.horizontalAdvance(link->text()) + 2, metrics.height());
    adopt(this, link, id, window);
}

void OrvInterface::SpinControl(double x, double y, const char *id, const char *label, int min, int max, int step,
                               const char *view) {
    OrvWindow *window = nullptr;
    QWidget *parent = LookupView(view, &window);
    if (!parent) return;
    auto *spinner = new OrvSpinControl(utf8(label), min, max, step, parent);
    spinner->move(pixels(x), pixels(y));
    // It takes its parent's colour.
    if (auto *drawing = dynamic_cast<OrvView *>(parent); drawing && drawing->HasViewColor()) {
        QPalette palette = spinner->palette();
        palette.setColor(QPalette::Window, drawing->ViewColor());
        spinner->setPalette(palette);
        // Qt does not paint a child's Window colour by itself, so without this the colour set
        // above would not show.
        spinner->setAutoFillBackground(true);
    }
    adopt(this, spinner, id, window);
}

void OrvInterface::Calendar(double x, double y, const char *id, const char *format, const char *date,
                            const char *view) {
    OrvWindow *window = nullptr;
    QWidget *parent = LookupView(view, &window);
    if (!parent) return;
    int pieces[3];
    cutDate(date, pieces);
    // 1 stands for a slash, 2 for a dash and 0 for neither. The slash is tried first and wins when
    // the format has both.
    const int divider = has_word(format, "/") ? 1 : has_word(format, "-") ? 2 : 0;
    const bool monthFirst = has_word(format, "MD");
    // The date is read in the order the format names. With "MD" in it, "12/25/2024" is cut into
    // 12, 25 and 2024, and day becomes 25 and month 12; otherwise the first piece is the day.
    const int day = monthFirst ? pieces[1] : pieces[0], month = monthFirst ? pieces[0] : pieces[1];
    auto *calendar = new OrvCalendar(day, month, pieces[2], monthFirst, divider, parent);
    calendar->setGeometry(QRect(QPoint(pixels(x), pixels(y)), calendar->sizeHint()));
    adopt(this, calendar, id, window);
}

void OrvInterface::ButtonImage(double x, double y, const char *id, const char *pressedImage, const char *normalImage,
                               const char *disabledImage, const char *view) {
    OrvWindow *window = nullptr;
    QWidget *parent = LookupView(view, &window);
    if (!parent) return;
    auto *button = new OrvPictureButton(false, parent);
    // The images belong to the button and go with it.
    button->on = loadImage(pressedImage);
    button->off = loadImage(normalImage);
    button->disabledOff = loadImage(disabledImage);
    // Its size is that of the first image named; none: an empty frame.
    button->setGeometry(QRect(QPoint(pixels(x), pixels(y)), button->on.size()));
    adopt(this, button, id, window);
}

void OrvInterface::CheckboxImage(double x, double y, const char *id, const char *onImage, const char *offImage,
                                 const char *disabledOnImage, const char *disabledOffImage, int value,
                                 const char *view) {
    OrvWindow *window = nullptr;
    QWidget *parent = LookupView(view, &window);
    if (!parent) return;
    auto *box = new OrvPictureButton(true, parent);
    box->on = loadImage(onImage);
    box->off = loadImage(offImage);
    box->disabledOn = loadImage(disabledOnImage);
    box->disabledOff = loadImage(disabledOffImage);
    // As in ButtonImage, the on picture alone decides the size; the other three do not change the
    // frame.
    box->setGeometry(QRect(QPoint(pixels(x), pixels(y)), box->on.size()));
    // Any value other than 0 checks this box, while CreateCheckBox wants one above 0.
    box->setChecked(value != 0);
    adopt(this, box, id, window);
}

// ---------------------------------------------------------------------------
// Changing and reading. An id that names nothing (or the wrong kind of
// control) is ignored, or answered with the "not found" value.

void OrvInterface::CheckboxSet(const char *id, int value) {
    // setValue works on widgets, so the control is cast across to its QWidget side. The kind is
    // decided there, so this also sets a radio button, a slider or a spin control.
    if (auto *control = Find<OrvControl>(id)) setValue(dynamic_cast<QWidget *>(control), value);
}

void OrvInterface::RadioSet(const char *id, int value) { CheckboxSet(id, value); }

void OrvInterface::TextControl(const char *id, const char *text) {
    if (auto *control = Find<OrvTextControl>(id)) control->edit->setText(utf8(text));
}

void OrvInterface::TextControl(const char *id, int hide) {
    // Only the display changes: TextControlGet still returns the text as it was typed.
    if (auto *control = Find<OrvTextControl>(id))
        control->edit->setEchoMode(hide > 0 ? QLineEdit::Password : QLineEdit::Normal);
}

void OrvInterface::TextControl(const char *id) { TextControl(id, ""); }

std::string OrvInterface::TextControlGet(const char *id) {
    auto *control = Find<OrvTextControl>(id);
    // The text is returned as UTF-8. An empty answer can mean an empty field or an id that names
    // no text control.
    return control ? control->edit->text().toUtf8().toStdString() : std::string();
}

void OrvInterface::SetSlider(const char *id, const char *minLabel, const char *maxLabel) {
    if (auto *slider = Find<OrvSlider>(id)) slider->SetLimitLabels(utf8(minLabel), utf8(maxLabel));
}

void OrvInterface::SetSlider(const char *id, const char *where, int count) {
    auto *slider = Find<OrvSlider>(id);
    if (!slider) return;
    // Both sides unless a word says otherwise; the later word in this order wins.
    int marks = OrvSlider::MarksBoth;
    // "none" holds only when no side is named. Left and top share one setting, right and bottom
    // the other, so "left bottom" ends as MarksBottomRight.
    if (has_word(where, "none")) marks = OrvSlider::MarksNone;
    if (has_word(where, "left")) marks = OrvSlider::MarksTopLeft;
    if (has_word(where, "right")) marks = OrvSlider::MarksBottomRight;
    if (has_word(where, "top")) marks = OrvSlider::MarksTopLeft;
    if (has_word(where, "bottom")) marks = OrvSlider::MarksBottomRight;
    slider->SetHashMarks(marks, count);
}

void OrvInterface::SetSlider(const char *id, const char *option, int r, int g, int b) {
    auto *slider = Find<OrvSlider>(id);
    if (!slider) return;
    // "fillcolor" at the start names the bar; any other word the fill.
    const char *word = "fillcolor";
    // Only option is lowered, so the word itself must stay in lower case. The loop ends at the
    // first difference; a null option matches nothing and sets the fill.
    size_t i = 0;
    while (option && word[i] && option_lower(option[i]) == word[i]) ++i;
    // The end of the word was reached, so all of it matched. Text after it makes no difference.
    if (!word[i])
        slider->SetBarColor(bytes(r, g, b));
    else
        slider->UseFillColor(bytes(r, g, b));
}

void OrvInterface::SetSlider(const char *id, int value) {
    // The same path as CheckboxSet, so the id may name any control that setValue knows.
    if (auto *control = Find<OrvControl>(id)) setValue(dynamic_cast<QWidget *>(control), value);
}

int OrvInterface::SliderGet(const char *id) {
    auto *slider = Find<OrvSlider>(id);
    // -1 means that no slider was found.
    return slider ? slider->Value() : -1;
}

void OrvInterface::ColorControl(const char *id, int r, int g, int b) {
    // With the kind name given, Find reports a missing control; the components wrap modulo 256 in
    // bytes.
    if (auto *control = Find<OrvColorControl>(id, "COLORCONTROL")) control->SetColor(bytes(r, g, b));
}

int OrvInterface::ColorControlGet(const char *id, const char *component) {
    auto *control = Find<OrvColorControl>(id, "COLORCONTROL");
    if (!control) return 0;
    int which = -1;
    // The tests do not exclude each other, so the last match counts: "Red Blue" reads blue.
    if (has_word(component, "Red")) which = 0;
    if (has_word(component, "Green")) which = 1;
    if (has_word(component, "Blue")) which = 2;
    if (which < 0) {
        ErrorGen("Unknown option");
        return 0;
    }
    const QColor c = control->Color();
    // 0 to 255. The error cases above answer 0 as well, which is also a valid component.
    return which == 0 ? c.red() : which == 1 ? c.green() : c.blue();
}

void OrvInterface::SpinControl(const char *id, int value) {
    if (auto *spinner = Find<OrvSpinControl>(id)) spinner->spin->setValue(value);
}

int OrvInterface::SpinControlGet(const char *id) {
    auto *spinner = Find<OrvSpinControl>(id);
    return spinner ? spinner->spin->value() : 0;
}

void OrvInterface::Calendar(const char *id, const char *date) {
    auto *calendar = Find<OrvCalendar>(id);
    if (!calendar) return;
    int pieces[3];
    cutDate(date, pieces);
    // The calendar knows the order chosen when it was created, and the new date must be written in
    // that order. SetDate takes day, month, year, so a month-first "12/25/2024" is passed as 25,
    // 12, 2024.
    if (calendar->MonthFirst())
        calendar->SetDate(pieces[1], pieces[0], pieces[2]);
    else
        calendar->SetDate(pieces[0], pieces[1], pieces[2]);
}

std::string OrvInterface::Calendar(const char *id) {
    auto *calendar = Find<OrvCalendar>(id);
    return calendar ? calendar->Text() : std::string();
}

void OrvInterface::TextURL(const char *id, const char *option, int r, int g, int b) {
    auto *link = Find<OrvTextURL>(id);
    if (!link) return;
    // Limited to 0 to 255 here, not wrapped as in bytes: 300 becomes 255, not 44.
    const QColor c(std::clamp(r, 0, 255), std::clamp(g, 0, 255), std::clamp(b, 0, 255));
    // The later word in this order wins.
    int which = -1;
    if (has_word(option, "label")) which = 0;
    if (has_word(option, "click")) which = 1;
    if (has_word(option, "mouse-over")) which = 2;
    // At most one of the three pointers is set, and with no known word all of them are null.
    link->SetColors(which == 0 ? &c : nullptr, which == 1 ? &c : nullptr, which == 2 ? &c : nullptr);
}

// ---------------------------------------------------------------------------
// Options of every control

void OrvInterface::SetOption(const char *id, const char *option, const char *text) {
    if (!has_word(option, "label")) return ErrorGen("Unknown option");
    auto *control = Find<OrvControl>(id, "CONTROL");
    if (control) control->SetLabel(utf8(text));
}

void OrvInterface::SetOption(const char *id, const char *option, int value) {
    // When the text holds both words, "enabled" is the one carried out.
    const bool enabled = has_word(option, "enabled");
    if (!enabled && !has_word(option, "focus")) return ErrorGen("Unknown option");
    QWidget *widget = FindWidget(id);
    if (!widget) return ErrorGen("View not found");
    if (enabled) {
        // Enabling is limited to controls, while the focus can be given to or taken from any
        // widget that FindWidget returns.
        if (!dynamic_cast<OrvControl *>(widget)) return Error(id, "CONTROL");
        widget->setEnabled(value != 0);
    } else if (value) {
        widget->setFocus(Qt::OtherFocusReason);
    } else {
        widget->clearFocus();
    }
}

void OrvInterface::SetOption(const char *id, const char *option) {
    if (!has_word(option, "auto-resize")) return ErrorGen("Unknown option");
    QWidget *widget = FindWidget(id);
    if (!widget) return ErrorGen("View not found");
    // A widget without a size hint of its own answers -1 x -1 in Qt, so the size is raised to at
    // least 1 x 1.
    widget->resize(widget->sizeHint().expandedTo(QSize(1, 1)));
    // Comes after the resize, so that Follow works from the new frame.
    Follow::Rebase(widget);
}

// The option text is not looked at: three numbers always mean the background colour. An id that is
// not found is ignored without an error.
void OrvInterface::SetOption(const char *id, const char *, int r, int g, int b) {
    QWidget *widget = FindWidget(id);
    if (!widget) return;
    // Drawing views keep their colour themselves. Scrollbar and SpinControl read it back through
    // ViewColor, so setting only the palette here would leave them with the old one.
    if (auto *drawing = dynamic_cast<OrvView *>(widget)) return drawing->SetViewColor(bytes(r, g, b));
    QPalette palette = widget->palette();
    palette.setColor(QPalette::Window, bytes(r, g, b));
    widget->setPalette(palette);
    widget->setAutoFillBackground(true);
}

void OrvInterface::SetOption(const char *, const QRect &) {}
