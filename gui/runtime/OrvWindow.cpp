/*
 * A top-level window that gathers events as text until getMessages fetches them, and derives its
 * Qt flags and size limits from stored settings. Close requests go into eventText and a view's
 * drops are kept apart in droppedText, while files dropped on the window itself go to the
 * application's queue. The setters store their value and then call applyLook or applyLimits, which
 * work everything out afresh from the fields; SetFlags needs both, since its bits affect buttons
 * and resizing alike.
 */
#include "OrvWindow.h"

#include <QCloseEvent>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileInfo>
#include <QMimeData>
#include <QResizeEvent>
#include <QUrl>

#include "OrvInterface.h"
#include "OrvView.h"

namespace {

// The root view always covers the whole window.
class RootFollower : public QObject {
public:
    // The window is also the QObject parent, so it deletes the filter and the pointer cannot
    // outlive it.
    explicit RootFollower(OrvWindow *window) : QObject(window), window(window) {}
    bool eventFilter(QObject *watched, QEvent *event) override {
        // The window already has its new size when Resize arrives. The filter is installed before
        // the constructor has made any root view, hence the null check, and returning false lets
        // the window handle the event too.
        if (watched == window && event->type() == QEvent::Resize && window->root)
            window->root->setGeometry(0, 0, window->width(), window->height());
        return false;
    }

private:
    OrvWindow *window;
};

}  // namespace

OrvWindow::OrvWindow(const QRect &frame, const char *title, const char *id, OrvInterface *application)
    : QWidget(nullptr), id(id), application(application) {
    setAttribute(Qt::WA_DeleteOnClose, false);
    setWindowTitle(QString::fromUtf8(title));
    setAcceptDrops(true);
    move(frame.topLeft());
    resize(frame.size());
    installEventFilter(new RootFollower(this));
}

// Text beyond the limit is cut: with 10 bytes of room, a 30-byte text leaves its first 10. The
// early return also keeps the unsigned subtraction from wrapping.
void AppendEvent(std::string &queue, const std::string &text) {
    if (queue.size() >= MESSAGE_LIMIT) return;
    queue.append(text, 0, MESSAGE_LIMIT - queue.size());
}

void OrvWindow::AddEvent(const std::string &text) { AppendEvent(eventText, text); }

// The swap takes the events and empties the queue in one step, so a second call straight away
// gives "". Dropped text follows the events, whichever came first.
std::string OrvWindow::getMessages() {
    std::string text;
    text.swap(eventText);
    text += droppedText;
    droppedText.clear();
    return text;
}

void OrvWindow::closeEvent(QCloseEvent *event) {
    // Only the program closes its windows; a close request becomes an event.
    AddEvent(id + ":_QuitRequested|");
    event->ignore();
}

void OrvWindow::dragEnterEvent(QDragEnterEvent *event) {
    if (event->mimeData()->hasUrls()) event->acceptProposedAction();
}

void OrvWindow::dropEvent(QDropEvent *event) {
    // Files dropped outside any drop zone go to the application's queue.
    const QList<QUrl> urls = event->mimeData()->urls();
    if (urls.isEmpty()) return;
    // Just the first URL counts, and one that is not a local file gives an empty path. The record
    // carries no window id, as it belongs to the application.
    QString path = urls.first().toLocalFile();
    if (path.isEmpty() || !QFileInfo::exists(path)) return;
    application->QueueApplicationEvent("_RefsReceived:" + QFileInfo(path).absoluteFilePath().toStdString() + "|");
    event->acceptProposedAction();
}

void OrvWindow::SetLook(Look value) {
    look = value;
    applyLook();
}

void OrvWindow::SetFeel(Feel value) {
    feel = value;
    applyLook();
}

void OrvWindow::SetFlags(int value) {
    flags = value;
    applyLook();
    applyLimits();
}

// The look picks the window type, then the feel may replace it, then the flags choose the buttons.
// Starting from scratch makes the result independent of the order in which the setters were
// called.
void OrvWindow::applyLook() {
    Qt::WindowFlags f = Qt::Window;
    switch (look) {
        case Document:
        case Titled: break;
        case Floating: f = Qt::Tool; break;
        case Modal: f = Qt::Dialog; break;
        case Bordered: f |= Qt::CustomizeWindowHint; break;  // a border, no title bar
        case NoBorder: f |= Qt::FramelessWindowHint; break;
    }
    // Only the type bits are exchanged, so hints from the look survive: NoBorder with FloatingApp
    // is a frameless tool window.
    if (feel == FloatingApp) f = (f & ~Qt::WindowType_Mask) | Qt::Tool;
    if (feel == FloatingAll || feel == ModalAll) f |= Qt::WindowStaysOnTopHint;
    // With CustomizeWindowHint, Qt shows just the buttons asked for, so the permitted ones must be
    // named: NotZoomable alone leaves close and minimize.
    if (flags & (NotClosable | NotZoomable | NotMinimizable)) {
        f |= Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint;
        if (!(flags & NotClosable)) f |= Qt::WindowCloseButtonHint;
        if (!(flags & NotZoomable)) f |= Qt::WindowMaximizeButtonHint;
        if (!(flags & NotMinimizable)) f |= Qt::WindowMinimizeButtonHint;
    }
    if (flags & NoWorkspaceActivation) f |= Qt::WindowDoesNotAcceptFocus;
    bool visible = isVisible();
    Qt::WindowModality modality = (feel == ModalApp || feel == ModalAll) ? Qt::ApplicationModal : Qt::NonModal;
    if (f != windowFlags() || modality != windowModality()) {
        // Changing the flags hides the window; bring it back as it was.
        QPoint where = pos();
        if (visible) hide();
        setWindowFlags(f);
        // A change of modality takes effect only when the window is next shown, so it belongs
        // between hide and show.
        setWindowModality(modality);
        move(where);
        if (visible) show();
    }
}

void OrvWindow::SetSizeLimits(int minW, int maxW, int minH, int maxH) {
    minWidth = minW;
    maxWidth = maxW;
    minHeight = minH;
    maxHeight = maxH;
    applyLimits();
}

// These are the limits as they were set, not the adjusted ones that applyLimits gives to Qt.
void OrvWindow::GetSizeLimits(int *minW, int *maxW, int *minH, int *maxH) const {
    *minW = minWidth;
    *maxW = maxWidth;
    *minH = minHeight;
    *maxH = maxHeight;
}

void OrvWindow::applyLimits() {
    // The minimum wins over a smaller maximum: 300 and 200 become 300 to 300. Negative minimums
    // count as 0.
    int lowW = std::max(0, minWidth), highW = std::max(lowW, std::min(maxWidth, QWIDGETSIZE_MAX));
    int lowH = std::max(0, minHeight), highH = std::max(lowH, std::min(maxHeight, QWIDGETSIZE_MAX));
    // A direction that may not be resized keeps its current extent.
    if (flags & NotHResizable) lowW = highW = std::clamp(width(), lowW, highW);
    // The extent is brought within the limits first: a height of 500 with limits of 100 to 400 is
    // fixed at 400. The stored limits stay untouched, so clearing the flag restores the range.
    if (flags & NotVResizable) lowH = highH = std::clamp(height(), lowH, highH);
    setMinimumSize(lowW, lowH);
    setMaximumSize(highW, highH);
}
