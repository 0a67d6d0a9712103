/*
 * Draws a display list through a cached picture and turns Qt input into fields that can be polled.
 * Invalidate gathers changed areas and the frame timer hands them to Qt; the paint event then runs
 * Render, which lets updatePicture replay what the list has gained before the pixels are copied
 * over the view colour. The picture, pictureUpTo and pictureState belong together: the last two
 * say how far the list is drawn and in which state the next entry starts, so they are reset as
 * one. Mouse and key handlers overwrite the fields, so a poll sees the latest state and not a
 * history. Dropped files become text for the enclosing OrvWindow.
 */
#include "OrvView.h"

#include <QDragEnterEvent>
#include <QDropEvent>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMimeData>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QTimerEvent>
#include <QUrl>
#include <cmath>

#include "OrvWindow.h"

namespace {

// At most one repaint per frame, however fast commands arrive.
constexpr int FRAME_MS = 16;
// A view larger than this (in either direction) is painted straight from its
// list: its picture would take more memory than it is worth.
constexpr int PICTURE_LIMIT = 8192;

}  // namespace

OrvView::OrvView(const QRect &frame, const char *name, QWidget *parent) : QWidget(parent) {
    setObjectName(QString::fromUtf8(name));
    setGeometry(frame);
    setMouseTracking(true);
    // A click gives a view the keys; Tab passes it by, since a view keeps Tab
    // for itself. A window's own view has them until something else is clicked.
    setFocusPolicy(Qt::ClickFocus);
    // Qt remembers a focus request made in an inactive window and grants it once that window is
    // activated.
    if (dynamic_cast<OrvWindow *>(parent)) setFocus();
    // The view paints every pixel itself.
    setAttribute(Qt::WA_OpaquePaintEvent);
    display.AddColor(true, QColor(0, 0, 0));
    display.AddColor(false, QColor(216, 216, 216));
}

void OrvView::SetViewColor(const QColor &color) {
    viewColor = color;
    InvalidateAll();
}

// The first change after a quiet spell goes to Qt at once; while the timer runs, later ones are
// joined into one bounding rectangle. With changes at 0, 5 and 10 ms, the first is updated
// immediately, the other two together at the 16 ms tick, and the tick after that finds nothing and
// stops the timer.
void OrvView::Invalidate(const QRect &area) {
    QRect visible = area & rect();
    if (visible.isEmpty()) return;
    if (frameTimer.isActive()) {
        dirty |= visible;
        return;
    }
    update(visible);
    frameTimer.start(FRAME_MS, this);
}

void OrvView::timerEvent(QTimerEvent *event) {
    if (event->timerId() != frameTimer.timerId()) return QWidget::timerEvent(event);
    // The timer outlives an update by at least one interval, so a change right after a tick still
    // waits for the next one.
    if (dirty.isEmpty()) {
        frameTimer.stop();
        return;
    }
    update(dirty);
    dirty = QRect();
}

// The replay position must go with the list. If 500 entries were cleared and 20 new ones added, a
// pictureUpTo left at 500 would make updatePicture believe that nothing is new.
void OrvView::ClearDrawing() {
    display.Clear();
    picture = QImage();
    pictureUpTo = 0;
    pictureState = OrvDisplayList::State();
    InvalidateAll();
}

void OrvView::updatePicture() {
    const qreal ratio = devicePixelRatioF();
    // Rounding up covers a partly used last pixel: a width of 101 at ratio 1.5 needs 152 device
    // pixels, not 151.
    const QSize need(static_cast<int>(std::ceil(width() * ratio)), static_cast<int>(std::ceil(height() * ratio)));
    auto forget = [this]() {
        picture = QImage();
        pictureUpTo = 0;
        pictureState = OrvDisplayList::State();
    };
    // A null picture tells Render to replay the list directly.
    if (need.isEmpty() || need.width() > PICTURE_LIMIT || need.height() > PICTURE_LIMIT) return forget();
    // Moved to a screen of another pixel density: paint it all again.
    if (!picture.isNull() && picture.devicePixelRatio() != ratio) forget();
    if (picture.isNull() || picture.width() < need.width() || picture.height() < need.height()) {
        // Grown: keep what is drawn, replay the whole list into the new strips only.
        QImage old = picture;
        // Neither direction ever shrinks here: going from 800x300 to 400x600 gives a picture of
        // 800x600, so what was drawn on the right is still there when the view widens again.
        QSize size = old.isNull() ? need : need.expandedTo(old.size());
        picture = QImage(size, QImage::Format_ARGB32_Premultiplied);
        picture.fill(Qt::transparent);
        picture.setDevicePixelRatio(ratio);
        QPainter painter(&picture);
        const QRect all(QPoint(0, 0), QSizeF(size.width() / ratio, size.height() / ratio).toSize());
        QRect kept;
        if (!old.isNull()) {
            painter.setCompositionMode(QPainter::CompositionMode_Source);
            painter.drawImage(QPoint(0, 0), old);
            kept = QRect(QPoint(0, 0), QSizeF(old.width() / ratio, old.height() / ratio).toSize());
        }
        // The right strip takes the full height and the lower one stops at the kept width, so the
        // corner is replayed once. Growing from 800x300 to 1000x600 gives a 200x600 strip at x 800
        // and an 800x300 strip at y 300. A new picture has pictureUpTo at 0, so its single strip
        // replays nothing and the block below draws everything.
        const QRect strips[2] = {
            kept.isEmpty() ? all : QRect(kept.right() + 1, 0, all.width() - kept.width(), all.height()),
            kept.isEmpty() ? QRect() : QRect(0, kept.bottom() + 1, kept.width(), all.height() - kept.height())};
        for (const QRect &strip : strips) {
            if (strip.isEmpty()) continue;
            painter.save();
            painter.setClipRect(strip);
            // Replaying from entry 0 needs a starting state of its own; pictureState belongs to
            // entry pictureUpTo and is still needed below.
            OrvDisplayList::State state;
            display.Replay(painter, strip, state, 0, pictureUpTo);
            painter.restore();
        }
    }
    // With 100 entries drawn and 130 in the list, entries 100 to 129 are replayed. They go to the
    // whole picture, even where it is larger than the view, because a later growth within its size
    // replays nothing.
    if (pictureUpTo < display.Count()) {
        QPainter painter(&picture);
        display.Replay(painter, QRect(QPoint(0, 0), picture.deviceIndependentSize().toSize()), pictureState,
                       pictureUpTo, display.Count());
        pictureUpTo = display.Count();
    }
}

void OrvView::Render(QPainter &painter, const QRect &area) {
    updatePicture();
    painter.fillRect(area, viewColor);
    // The list is replayed whole when there is no picture. Otherwise the source rectangle is in
    // device pixels: at ratio 2, an area of 30x40 at (10, 20) is read from 60x80 at (20, 40).
    if (picture.isNull()) {
        painter.save();
        painter.setClipRect(area);
        display.Replay(painter, area);
        painter.restore();
    } else
        painter.drawImage(
            area, picture,
            QRectF(area.topLeft() * picture.devicePixelRatio(), area.size() * picture.devicePixelRatio()));
}

void OrvView::paintEvent(QPaintEvent *event) {
    QPainter painter(this);
    Render(painter, event->rect());
}

// ---------------------------------------------------------------------------
// Mouse

void OrvView::readMouse(const QPointF &position, Qt::MouseButtons buttons) {
    // Truncation goes towards zero, so -0.6 reads as 0; mouseOutside tells that the pointer has
    // left.
    mouseX = static_cast<int>(std::trunc(position.x()));
    mouseY = static_cast<int>(std::trunc(position.y()));
    primary = buttons & Qt::LeftButton ? 1 : 0;
    secondary = buttons & Qt::RightButton ? 1 : 0;
    tertiary = buttons & Qt::MiddleButton ? 1 : 0;
}

void OrvView::mousePressEvent(QMouseEvent *event) {
    readMouse(event->position(), event->buttons());
    // The base handler ignores the event, so Qt offers it to the parent as well, and an enclosing
    // view records it in its own coordinates.
    QWidget::mousePressEvent(event);
}

void OrvView::mouseReleaseEvent(QMouseEvent *event) {
    // The released button is no longer in buttons(), so its field drops to 0 while others still
    // held stay 1.
    readMouse(event->position(), event->buttons());
    QWidget::mouseReleaseEvent(event);
}

void OrvView::mouseMoveEvent(QMouseEvent *event) {
    readMouse(event->position(), event->buttons());
    // While a button is held the view keeps getting moves from outside.
    mouseOutside = rect().contains(event->position().toPoint()) ? 0 : 1;
    QWidget::mouseMoveEvent(event);
}

void OrvView::enterEvent(QEnterEvent *event) {
    mouseOutside = 0;
    readMouse(event->position(), QGuiApplication::mouseButtons());
    QWidget::enterEvent(event);
}

void OrvView::leaveEvent(QEvent *event) {
    mouseOutside = 1;
    QWidget::leaveEvent(event);
}

// ---------------------------------------------------------------------------
// Keys

bool OrvView::event(QEvent *event) {
    // Tab is a key like any other here: it never moves the focus away.
    if (event->type() == QEvent::KeyPress) {
        auto *key = static_cast<QKeyEvent *>(event);
        if (key->key() == Qt::Key_Tab || key->key() == Qt::Key_Backtab) {
            keyPressEvent(key);
            return true;
        }
    }
    return QWidget::event(event);
}

// The prefixes have a fixed order, whatever order the keys went down in: ctrl, command, option,
// shift. Ctrl+Shift+Left gives "ctrl-shift-left", and Shift+Tab, which Qt reports as Backtab,
// gives "shift-tab".
void OrvView::keyPressEvent(QKeyEvent *event) {
    std::string prefix;
    const Qt::KeyboardModifiers mods = event->modifiers();
    if (mods & Qt::ControlModifier) prefix += "ctrl-";
    if (mods & Qt::AltModifier) prefix += "command-";
    if (mods & Qt::MetaModifier) prefix += "option-";
    if (mods & Qt::ShiftModifier) prefix += "shift-";
    const char *name = nullptr;
    static const char *const functionKeys[] = {"f1", "f2", "f3", "f4",  "f5",  "f6",
                                               "f7", "f8", "f9", "f10", "f11", "f12"};
    const int key = event->key();
    switch (key) {
        case Qt::Key_Home: name = "home"; break;
        case Qt::Key_End: name = "end"; break;
        case Qt::Key_Insert: name = "insert"; break;
        case Qt::Key_Backspace: name = "backspace"; break;
        case Qt::Key_Tab:
        case Qt::Key_Backtab: name = "tab"; break;
        case Qt::Key_Return:
        case Qt::Key_Enter: name = "enter"; break;
        case Qt::Key_PageUp: name = "pageup"; break;
        case Qt::Key_PageDown: name = "pagedown"; break;
        case Qt::Key_Escape: name = "esc"; break;
        case Qt::Key_Left: name = "left"; break;
        case Qt::Key_Right: name = "right"; break;
        case Qt::Key_Up: name = "up"; break;
        case Qt::Key_Down: name = "down"; break;
        case Qt::Key_Delete: name = "del"; break;
        case Qt::Key_Print: name = "print"; break;
        case Qt::Key_ScrollLock: name = "scroll"; break;
        case Qt::Key_Pause: name = "pause"; break;
        default:
            // Qt numbers the function keys consecutively, so the distance from F1 is the index;
            // F13 and above get no name.
            if (key >= Qt::Key_F1 && key <= Qt::Key_F12) name = functionKeys[key - Qt::Key_F1];
            break;
    }
    // Names come before text because keys such as Enter and Escape also carry control characters
    // as their text.
    if (name) {
        keyText = prefix + name;
    } else {
        // Ctrl+C arrives as the single byte 3 and becomes "ctrl-c", while Shift+A is simply "A". A
        // character outside ASCII fills several bytes of keyText.
        QByteArray bytes = event->text().toUtf8();
        if (bytes.size() == 1 && static_cast<unsigned char>(bytes[0]) < 32 && key >= Qt::Key_A && key <= Qt::Key_Z) {
            // A control character made by ctrl and a letter: name the letter.
            keyText = prefix + static_cast<char>('a' + (key - Qt::Key_A));
        } else if (!bytes.isEmpty()) {
            // A typed character stands for itself, without prefixes.
            keyText.assign(bytes.constData(), bytes.size());
        }
        // Modifier keys alone type nothing and change nothing.
    }
    // Tab stays accepted and ends here; the base class ignores other keys, which lets them travel
    // on to the parent.
    if (key != Qt::Key_Tab && key != Qt::Key_Backtab) QWidget::keyPressEvent(event);
}

void OrvView::keyReleaseEvent(QKeyEvent *event) {
    // X11 repeats a held key as release-press pairs: the key is still down.
    if (!event->isAutoRepeat()) keyText.clear();
    QWidget::keyReleaseEvent(event);
}

// ---------------------------------------------------------------------------
// Drops

void OrvView::dragEnterEvent(QDragEnterEvent *event) {
    // Ignoring the drag lets Qt try the parent widgets, up to the window with its own drop
    // handling.
    if (dropZone && event->mimeData()->hasUrls())
        event->acceptProposedAction();
    else
        event->ignore();
}

void OrvView::dragMoveEvent(QDragMoveEvent *event) {
    if (dropZone && event->mimeData()->hasUrls())
        event->acceptProposedAction();
    else
        event->ignore();
}

// Each local file adds one record: two files dropped on a view named "pad" give
// "pad:_Dropped:/a.txt|pad:_Dropped:/b.txt|". Other URLs are skipped, and if no local file remains
// the window is handed an empty string.
void OrvView::dropEvent(QDropEvent *event) {
    if (!dropZone) return event->ignore();
    std::string text;
    const std::string name = objectName().toStdString();
    for (const QUrl &url : event->mimeData()->urls()) {
        if (!url.isLocalFile()) continue;
        text += name + ":_Dropped:" + url.toLocalFile().toStdString() + "|";
    }
    if (auto *window = dynamic_cast<OrvWindow *>(this->window())) window->SetDropped(text);
    event->acceptProposedAction();
}
