// Drives the GUI runtime module the way the interpreter does: the module runs
// Qt on the main thread, a second thread calls its `oi_` functions. Covers
// what a BASIC program cannot reach by itself: the platform asking the
// application to quit, and the event loop ending before the interpreter.
#include <dlfcn.h>
#include <pthread.h>
#include <unistd.h>

#include <QApplication>
#include <QDropEvent>
#include <QImage>
#include <QMimeData>
#include <QPixmap>
#include <QUrl>
#include <QWidget>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "module_harness.h"

namespace {

using namespace harness;

void *worker(void *) {
    while (!ready) usleep(1000);
    CALL(oi_SetMainFileName)("test.orv");
    CALL(oi_SetCurrentLineNumber)(3, "main");
    CALL(oi_OpenWindow)(20, 30, 220, 130, "w", "Title");
    check(CALL(oi_WindowGet)("w", "width") == 200, "width");
    check(CALL(oi_WindowGet)("w", "Position-Y") == 30, "position-y");
    check(CALL(oi_WindowGet)("w", "minimum-width") == 10, "minimum-width");
    check(CALL(oi_WindowGet)("w", "nothing") == -1, "unknown option");

    // Timing of one blocking call, for the record.
    auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < 1000; ++i) CALL(oi_WindowGet)("w", "width");
    double us = std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - start).count() / 1000;
    fprintf(stderr, "one blocking call: %.1f us\n", us);
    // message$ waits 20 ms before it looks, so a polling loop does not spin.
    start = std::chrono::steady_clock::now();
    for (int i = 0; i < 10; ++i) CALL(oi_CheckMessages)();
    check(std::chrono::steady_clock::now() - start >= std::chrono::milliseconds(200), "message$ waits 20 ms");

    // Option words: found in any case anywhere in the value, the first in
    // the documented order decides; flags replace the earlier ones.
    // Operations that return nothing are queued: done once flushed.
    auto flags = []() {
        Qt::WindowFlags f;
        CALL(oi_Flush)();
        QMetaObject::invokeMethod(
            qApp, [&f]() { f = QApplication::topLevelWidgets().value(0)->windowFlags(); },
            Qt::BlockingQueuedConnection);
        return f;
    };
    CALL(oi_WindowSet1)("FLAGS", "xx not-closable, Not-Zoomable", "w");
    // A plain window, as Qt completes its flags.
    auto plain = [](Qt::WindowFlags g) {
        return (g & Qt::WindowType_Mask) == Qt::Window &&
               !(g & (Qt::CustomizeWindowHint | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint |
                      Qt::WindowDoesNotAcceptFocus));
    };
    Qt::WindowFlags f = flags();
    check((f & Qt::CustomizeWindowHint) && !(f & Qt::WindowCloseButtonHint) && !(f & Qt::WindowMaximizeButtonHint) &&
              (f & Qt::WindowMinimizeButtonHint),
          "flags not-closable, not-zoomable");
    CALL(oi_WindowSet1)("Flags", "Not-Movable", "w");
    check(!(flags() & Qt::CustomizeWindowHint), "flags are replaced, not added");
    CALL(oi_WindowSet1)("Flags", "No-Workspace-Activation", "w");
    check(flags() & Qt::WindowDoesNotAcceptFocus, "flag no-workspace-activation");
    CALL(oi_WindowSet1)("Flags", "Not-Closable Reset", "w");
    check(plain(flags()), "flags reset");
    CALL(oi_WindowSet1)("Look", "Floating-App", "w");
    check((flags() & Qt::WindowType_Mask) == Qt::Tool, "look floating-app is floating");
    CALL(oi_WindowSet1)("Look", "nothing known", "w");
    check((flags() & Qt::WindowType_Mask) == Qt::Tool, "unknown look changes nothing");
    CALL(oi_WindowSet1)("Look", "no-border", "w");
    check((flags() & Qt::WindowType_Mask) == Qt::Window && (flags() & Qt::FramelessWindowHint), "look no-border");
    CALL(oi_WindowSet1)("look", "DOCUMENT no-border", "w");
    check(plain(flags()), "look document comes first");
    CALL(oi_WindowSet1)("Feel", "Floating-All", "w");
    check(flags() & Qt::WindowStaysOnTopHint, "feel floating-all");
    CALL(oi_WindowSet1)("Feel", "Modal-All Normal", "w");
    check(plain(flags()), "feel normal comes first");
    bool minimized = false;
    auto isMinimized = [&minimized]() {
        CALL(oi_Flush)();
        QMetaObject::invokeMethod(
            qApp, [&minimized]() { minimized = QApplication::topLevelWidgets().value(0)->isMinimized(); },
            Qt::BlockingQueuedConnection);
        return minimized;
    };
    CALL(oi_WindowSet4)("Minimize", "w");
    check(isMinimized(), "minimize");
    CALL(oi_WindowSet4)("minimize", "w");
    check(!isMinimized(), "minimize twice restores");
    // Colour components are clamped to 0..255.
    CALL(oi_WindowSet2)("BGColor", 300, -5, 128, "w");
    QRgb pixel = 0;
    CALL(oi_Flush)();
    QMetaObject::invokeMethod(
        qApp, [&pixel]() { pixel = QApplication::topLevelWidgets().value(0)->grab().toImage().pixel(5, 5); },
        Qt::BlockingQueuedConnection);
    check(pixel == qRgb(255, 0, 128), "background clamped", std::to_string(pixel));
    check(CALL(oi_WindowGet)("w", "width") == 200 && CALL(oi_WindowGet)("w", "position-x") == 20,
          "window settings keep the geometry");

    // Files dropped on a window: the first one, if it exists.
    char dropped[] = "/tmp/orv module test XXXXXX";
    int fd = mkstemp(dropped);
    check(fd >= 0, "temporary file");
    close(fd);
    auto drop = [](const QString &path) {
        QMetaObject::invokeMethod(
            qApp,
            [path]() {
                QWidget *window = QApplication::topLevelWidgets().value(0);
                QMimeData data;
                data.setUrls({QUrl::fromLocalFile(path), QUrl::fromLocalFile("/")});
                // A drop reaches the widget that accepted the drag's entry.
                QDragEnterEvent enter(QPoint(5, 5), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
                QCoreApplication::sendEvent(window, &enter);
                QDropEvent event(QPointF(5, 5), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
                QCoreApplication::sendEvent(window, &event);
            },
            Qt::BlockingQueuedConnection);
    };
    drop(dropped);
    std::string m = CALL(oi_CheckMessages)();
    check(m == std::string("_RefsReceived:") + dropped + "|", "dropped file", m);
    unlink(dropped);
    drop(dropped);
    m = CALL(oi_CheckMessages)();
    check(m.empty(), "dropped file that is gone", m);

    // Files dropped on a drop-zone view: every one, named after the view; each
    // drop replaces the last. A view that is no drop zone makes no such text.
    CALL(oi_View)(10, 10, 60, 60, "zone", "w");
    CALL(oi_DropZone)("zone");
    CALL(oi_View)(70, 10, 90, 60, "plain", "w");
    auto dropOn = [](const char *view, const QList<QUrl> &urls) {
        bool accepted = false;
        CALL(oi_Flush)();
        QMetaObject::invokeMethod(
            qApp,
            [view, urls, &accepted]() {
                QWidget *target = QApplication::topLevelWidgets().value(0)->findChild<QWidget *>(view);
                if (!target) return;
                QMimeData data;
                data.setUrls(urls);
                QDragEnterEvent enter(QPoint(5, 5), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
                QCoreApplication::sendEvent(target, &enter);
                accepted = enter.isAccepted();
                if (!accepted) return;
                QDropEvent event(QPointF(5, 5), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
                QCoreApplication::sendEvent(target, &event);
            },
            Qt::BlockingQueuedConnection);
        return accepted;
    };
    check(dropOn("zone", {QUrl::fromLocalFile("/tmp/one"), QUrl("https://example.org/x"),
                          QUrl::fromLocalFile("/tmp/two words")}),
          "drop zone accepts files");
    check(dropOn("zone", {QUrl::fromLocalFile("/tmp/three")}), "second drop");
    m = CALL(oi_CheckMessages)();
    check(m == "zone:_Dropped:/tmp/three|", "the second drop replaces the first", m);
    check(dropOn("zone", {QUrl::fromLocalFile("/tmp/one"), QUrl::fromLocalFile("/tmp/two words")}), "two files");
    m = CALL(oi_CheckMessages)();
    check(m == "zone:_Dropped:/tmp/one|zone:_Dropped:/tmp/two words|", "every dropped file", m);
    // (the window around it takes the drop, as files dropped on the application)
    dropOn("plain", {QUrl::fromLocalFile("/tmp/one")});
    m = CALL(oi_CheckMessages)();
    check(m.find("_Dropped") == std::string::npos, "a plain view is no drop zone", m);
    CALL(oi_WindowClear)("zone");
    CALL(oi_WindowClear)("plain");

    // Close requests pile up; one message$ hands out at most 32767 characters.
    QMetaObject::invokeMethod(
        qApp,
        []() {
            for (int i = 0; i < 2000; ++i) QApplication::topLevelWidgets().value(0)->close();
        },
        Qt::BlockingQueuedConnection);
    m = CALL(oi_CheckMessages)();
    check(m.size() == 32767 && m.compare(0, 17, "w:_QuitRequested|") == 0, "cut at 32767", std::to_string(m.size()));
    m = CALL(oi_CheckMessages)();
    check(m.empty(), "the excess is lost", std::to_string(m.size()));

    // The platform asks the application to quit: reported once, nothing ends.
    QMetaObject::invokeMethod(
        qApp, []() { QCoreApplication::quit(); }, Qt::QueuedConnection);
    m = CALL(oi_CheckMessages)();
    check(m == "_QuitRequested|", "quit request", m);
    m = CALL(oi_CheckMessages)();
    check(m.empty(), "quit request once", m);
    check(CALL(oi_WindowGet)("w", "height") == 100, "window survives a quit request");

    // One message$ hands out the quit request, then the application's own
    // events, then each window's, whatever order they came in.
    char another[] = "/tmp/orv module test XXXXXX";
    fd = mkstemp(another);
    check(fd >= 0, "temporary file");
    close(fd);
    QMetaObject::invokeMethod(
        qApp, []() { QApplication::topLevelWidgets().value(0)->close(); }, Qt::BlockingQueuedConnection);
    drop(another);
    QMetaObject::invokeMethod(
        qApp, []() { QCoreApplication::quit(); }, Qt::BlockingQueuedConnection);
    m = CALL(oi_CheckMessages)();
    check(m == std::string("_QuitRequested|_RefsReceived:") + another + "|w:_QuitRequested|", "order of events", m);
    unlink(another);

    // The event loop ends first: calls return at once with their fallbacks.
    QMetaObject::invokeMethod(
        qApp, []() { QCoreApplication::exit(0); }, Qt::QueuedConnection);
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (CALL(oi_WindowGet)("w", "width") == 200 && std::chrono::steady_clock::now() < deadline) usleep(1000);
    check(CALL(oi_WindowGet)("w", "width") == -1, "fallback after the loop ended");
    check(CALL(oi_CloseWindow)("w") == 0, "close after the loop ended");
    m = CALL(oi_CheckMessages)();
    check(m == "_QuitRequested|", "quit queued when the loop ended", m);

    OrvGuiRequest request{orvEXIT, failures ? 1 : 0};
    if (write(wake[1], &request, sizeof request) != sizeof request) _exit(4);
    return nullptr;
}

}  // namespace

int main(int argc, char **argv) {
    if (argc < 2) return 2;
    harness::run(argv[1], "module_test", worker);
}
