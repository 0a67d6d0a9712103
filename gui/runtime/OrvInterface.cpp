#include "OrvInterface.h"

#include <unistd.h>

#include <QApplication>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusVirtualObject>
#include <QEvent>
#include <QMenuBar>
#include <QScreen>
#include <QSessionManager>
#include <QSocketNotifier>
#include <QStyle>
#include <algorithm>
#include <chrono>
#include <clocale>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "OrvView.h"
#include "OrvWindow.h"

OrvInterface *orvApplication = nullptr;

namespace {

const char *const DBUS_PATH = "/org/orv/OrvInterface";
const char *const DBUS_INTERFACE = "org.orv.OrvInterface";
const char *const DBUS_METHOD = "OrvSendString";
// Events are texts ending in "|": a received text holding one would read as
// several events, some of them forged. Such a text is refused with this
// error, and `message send` does not send one; both give SEND_REFUSED.
const char *const DBUS_REFUSED = "org.orv.OrvInterface.Error.TextHoldsBar";
constexpr int SEND_REFUSED = 5;

// Option words are found anywhere in the argument, in any case. Only ASCII
// letters fold: the C library's folding follows the locale Qt set (a Turkish
// one does not fold "I" to "i").
char lowerAscii(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }
bool has(const char *text, const char *word) {
    if (!text) return false;
    for (const char *p = text; *p; ++p) {
        size_t i = 0;
        while (word[i] && lowerAscii(p[i]) == lowerAscii(word[i])) ++i;
        if (!word[i]) return true;
    }
    return false;
}

int clampColour(int value) { return std::clamp(value, 0, 255); }

// Window coordinates as Qt's int pixels, keeping absurd values harmless.
int pixels(double value) {
    if (std::isnan(value)) return 0;
    return static_cast<int>(std::clamp(value, -1e6, 1e6));
}

// The message service of a signature: letters and digits are kept, every
// other byte is written as "_" and two hex digits, behind "org.orv.sig_".
std::string serviceFor(const char *signature) {
    std::string name = "org.orv.sig_";
    for (const unsigned char *p = reinterpret_cast<const unsigned char *>(signature); *p; ++p) {
        if (isalnum(*p) && *p < 128) {
            name += static_cast<char>(*p);
        } else {
            char hex[4];
            snprintf(hex, sizeof hex, "_%02x", *p);
            name += hex;
        }
    }
    return name;
}

// The offscreen platform warns about every window operation it cannot do on
// a screen it does not have; that is expected there and no news to a program.
QtMessageHandler qtHandler = nullptr;
bool choosingPlatform = false;  // trying the platforms in turn, offscreen last
void filterMessages(QtMsgType type, const QMessageLogContext &context, const QString &message) {
    if (type == QtWarningMsg && message.startsWith("This plugin does not support")) return;
    // Without XDG_RUNTIME_DIR Qt uses a folder of its own choosing and says so
    // on every run; what the program's user sees on standard error is what
    // the program and the interpreter say.
    if (type == QtWarningMsg && message.startsWith("QStandardPaths: XDG_RUNTIME_DIR not set")) return;
    // A display that cannot be reached is what the offscreen fallback is for;
    // the note about it says enough.
    if (choosingPlatform && (type == QtWarningMsg || type == QtInfoMsg) && context.category &&
        (strcmp(context.category, "qt.qpa.xcb") == 0 || strcmp(context.category, "qt.qpa.plugin") == 0 ||
         strcmp(context.category, "qt.qpa.wayland") == 0))
        return;
    if (qtHandler)
        qtHandler(type, context, message);
    else
        fprintf(stderr, "%s\n", message.toLocal8Bit().constData());
    // Qt ends the process right after this warning; the program decides instead.
    if (type == QtWarningMsg && message.startsWith("The X11 connection broke") && orvApplication)
        orvApplication->DisplayLost();
}

class OrvApplication : public QApplication {
public:
    OrvApplication(int &argc, char **argv) : QApplication(argc, argv) {}
    bool event(QEvent *event) override {
        // The platform asking the application to quit: the program decides.
        if (event->type() == QEvent::Quit && orvApplication) {
            orvApplication->QuitRequested();
            return true;
        }
        return QApplication::event(event);
    }
};

// Receives texts that other programs send with `message send`.
class OrvScripting : public QDBusVirtualObject {
public:
    explicit OrvScripting(OrvInterface *application) : application(application) {}
    QString introspect(const QString &) const override {
        return QStringLiteral(
            "<interface name=\"org.orv.OrvInterface\">"
            "<method name=\"OrvSendString\"><arg name=\"text\" type=\"s\" direction=\"in\"/></method>"
            "</interface>");
    }
    bool handleMessage(const QDBusMessage &message, const QDBusConnection &connection) override {
        if (message.type() != QDBusMessage::MethodCallMessage || message.member() != DBUS_METHOD ||
            (!message.interface().isEmpty() && message.interface() != DBUS_INTERFACE))
            return false;
        const QList<QVariant> arguments = message.arguments();
        if (arguments.size() != 1 || arguments.first().typeId() != QMetaType::QString) {
            connection.send(message.createErrorReply(QDBusError::InvalidArgs, "expected one string"));
            return true;
        }
        const QString text = arguments.first().toString();
        if (text.contains('|')) {
            connection.send(message.createErrorReply(DBUS_REFUSED, "a text holding '|' is refused"));
            return true;
        }
        application->QueueApplicationEvent("_Scripting:" + text.toStdString() + "|");
        connection.send(message.createReply());
        return true;
    }

private:
    OrvInterface *application;
};

}  // namespace

OrvInterface::OrvInterface(const OrvGuiHost *host)
    : QObject(nullptr), host(host), guiThread(std::this_thread::get_id()) {
    app = qApp;
    QApplication::setQuitOnLastWindowClosed(false);
    // The session ending asks the application to quit; the program decides.
    connect(app, &QGuiApplication::commitDataRequest, this, [this](QSessionManager &) { QuitRequested(); });
    auto *notifier = new QSocketNotifier(host->wake_fd, QSocketNotifier::Read, this);
    connect(notifier, &QSocketNotifier::activated, this, [this]() { readWakePipe(); });
    serviceName = serviceFor(host->signature ? host->signature : "application/x-vnd.orv-app");
    startMessaging();
}

OrvInterface::~OrvInterface() {
    viewList.DelAll();
    for (OrvWindow *window : windows) delete window;
    windows.clear();
}

void OrvInterface::startMessaging() {
    // Without a session bus, receiving is silently off.
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected()) return;
    if (!bus.registerVirtualObject(DBUS_PATH, new OrvScripting(this), QDBusConnection::SingleNode)) return;
    // A second instance of the same program finds the name taken; the first receives.
    messagingOn = bus.registerService(QString::fromStdString(serviceName));
}

int OrvInterface::Run() {
    const bool fallback = QGuiApplication::platformName() == "offscreen" && !getenv("QT_QPA_PLATFORM");
    host->ready(QGuiApplication::platformName().toUtf8().constData(), fallback ? 1 : 0);
    app->exec();
    if (!guiEnded()) waitForExit();
    return exitCode;
}

bool OrvInterface::guiEnded() {
    std::lock_guard<std::mutex> hold(lock);
    ended = true;
    if (!exitWanted) quitRequested = true;
    if (pending) sem_post(pending);
    return exitWanted;
}

void OrvInterface::waitForExit() {
    for (;;) {
        OrvGuiRequest request;
        ssize_t n = read(host->wake_fd, &request, sizeof request);
        if (n == static_cast<ssize_t>(sizeof request) && request.kind == orvEXIT) {
            exitCode = request.code;
            return;
        }
        if (n == 0 || (n < 0 && errno != EINTR)) return;
    }
}

void OrvInterface::DisplayLost() {
    // Nothing of Qt can be used any more: calls return at once from now on,
    // the program sees a quit request, and its exit ends the process.
    if (std::this_thread::get_id() != guiThread) return;
    guiEnded();
    waitForExit();
    fflush(nullptr);
    _exit(exitCode & 0xff);
}

void OrvInterface::readWakePipe() {
    OrvGuiRequest request;
    ssize_t n = read(host->wake_fd, &request, sizeof request);
    if (n == static_cast<ssize_t>(sizeof request) && request.kind == orvEXIT) exitRequested(request.code);
}

void OrvInterface::exitRequested(int code) {
    {
        std::lock_guard<std::mutex> hold(lock);
        exitWanted = true;
        exitCode = code;
    }
    app->exit(0);
}

void OrvInterface::QueueApplicationEvent(const std::string &text) {
    std::lock_guard<std::mutex> hold(lock);
    AppendEvent(applicationQueue, text);
}

void OrvInterface::QuitRequested() {
    std::lock_guard<std::mutex> hold(lock);
    quitRequested = true;
}

// ---------------------------------------------------------------------------
// Interpreter thread

void OrvInterface::SetCurrentLineNumber(int line, const char *library) {
    currentLine = line;
    if (library && strcmp(library, "main") == 0)
        currentFile = mainFileName;
    else
        currentFile = library ? library : "";
}

void OrvInterface::SetMainFileName(const char *name) { mainFileName = name ? name : ""; }

const char *OrvInterface::GetMessageString() {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    std::string result;
    {
        SignalHold quiet;
        std::lock_guard<std::mutex> hold(lock);
        if (quitRequested) result += "_QuitRequested|";
        quitRequested = false;
        result += applicationQueue;
        applicationQueue.clear();
    }
    result += Call([this]() { return collectWindowMessages(); }, std::string());
    if (result.size() > MESSAGE_LIMIT) result.resize(MESSAGE_LIMIT);
    messageBuffer.swap(result);
    return messageBuffer.c_str();
}

std::string OrvInterface::collectWindowMessages() {
    std::string text;
    for (OrvWindow *window : windows) {
        // Helper windows (tooltips, calendar pop-ups) keep no events for the program.
        const QString title = window->windowTitle();
        if (title == "_TOOLTIPWINDOW" || title == "_CALENDARWINDOW") continue;
        text += window->getMessages();
    }
    return text;
}

// ---------------------------------------------------------------------------
// Errors

void OrvInterface::Error(const char *name, const char *kind) {
    if (stopping) return;
    char line[64];
    snprintf(line, sizeof line, "%d", currentLine);
    stopText = "---Error in " + currentFile + ", line " + line + ": \"" + (name ? name : "") + "\" is not of type " +
               kind + "\n---Error: Program stopped due to an error \n";
    stopping = true;
}

void OrvInterface::ErrorGen(const char *message) {
    if (stopping) return;
    char line[64];
    snprintf(line, sizeof line, "%d", currentLine);
    stopText = "---Error in " + currentFile + ", line " + line + ": " + message +
               "\n---Error: Program stopped due to an error \n";
    stopping = true;
}

// ---------------------------------------------------------------------------
// Windows

OrvWindow *OrvInterface::WindowOf(QWidget *view) const {
    return view ? dynamic_cast<OrvWindow *>(view->window()) : nullptr;
}

void OrvInterface::OpenWindow(const QRect &frame, const char *id, const char *title) {
    auto *window = new OrvWindow(frame, title, id, this);
    window->root = new OrvView(QRect(0, 0, frame.width(), frame.height()), id, window);
    viewList.AddView(id, window->root, 1);
    window->SetSizeLimits(10, 3000, 10, 3000);
    windows.push_back(window);
    window->show();
    window->layout = -1;
}

int OrvInterface::CloseWindow(const char *id) {
    QWidget *view = viewList.GetView(id);
    if (!view) {
        Error(id, "VIEW");
        return 0;
    }
    OrvWindow *window = WindowOf(view);
    if (!window) {
        ErrorGen("Unable to lock window");
        return 0;
    }
    RemoveView(window->root);
    DrawClear(id, true);
    viewList.DelTree(window);
    windows.erase(std::remove(windows.begin(), windows.end(), window), windows.end());
    window->hide();
    delete window;
    return 1;
}

void OrvInterface::RemoveView(QWidget *view) {
    // Unregister everything inside, from any depth, then take the children down.
    const QList<QWidget *> children = view->findChildren<QWidget *>(Qt::FindDirectChildrenOnly);
    for (QWidget *child : children) {
        viewList.DelTree(child);
        if (auto *bar = dynamic_cast<QMenuBar *>(child)) bar->hide();
        delete child;
    }
}

void OrvInterface::DrawClear(const char *id, bool) {
    if (auto *view = dynamic_cast<OrvView *>(viewList.GetView(id))) view->ClearDisplayList();
}

void OrvInterface::WindowClear(const char *id) {
    QWidget *view = viewList.GetView(id);
    if (!view) {
        Error(id, "VIEW");
        return;
    }
    OrvWindow *window = WindowOf(view);
    if (!window || view == window->root || !view->parentWidget()) {
        ErrorGen("Unable to lock window");
        return;
    }
    RemoveView(view);
    DrawClear(id, true);
    viewList.DelTree(view);
    delete view;
}

void OrvInterface::WindowShow(const char *id) {
    QWidget *view = viewList.GetView(id);
    if (!view) return Error(id, "VIEW");
    OrvWindow *window = WindowOf(view);
    if (!window) return ErrorGen("Unable to lock window");
    window->setUpdatesEnabled(true);
}

void OrvInterface::WindowHide(const char *id) {
    QWidget *view = viewList.GetView(id);
    if (!view) return Error(id, "VIEW");
    OrvWindow *window = WindowOf(view);
    if (!window) return ErrorGen("Unable to lock window");
    window->setUpdatesEnabled(false);
}

void OrvInterface::WindowSet(const char *option, const char *value, const char *id) {
    QWidget *view = viewList.GetView(id);
    if (!view) return Error(id, "VIEW");
    OrvWindow *window = WindowOf(view);
    if (!window) return ErrorGen("Unable to lock window");
    if (has(option, "Flags")) {
        int flags = 0;
        if (!has(value, "Reset")) {
            static const struct {
                const char *word;
                int flag;
            } words[] = {{"Not-Movable", OrvWindow::NotMovable},
                         {"Not-Closable", OrvWindow::NotClosable},
                         {"Not-Zoomable", OrvWindow::NotZoomable},
                         {"Not-Minimizable", OrvWindow::NotMinimizable},
                         {"Not-H-Resizable", OrvWindow::NotHResizable},
                         {"Not-V-Resizable", OrvWindow::NotVResizable},
                         {"Accept-First-Click", OrvWindow::AcceptFirstClick},
                         {"No-Workspace-Activation", OrvWindow::NoWorkspaceActivation}};
            for (const auto &w : words)
                if (has(value, w.word)) flags |= w.flag;
        }
        window->SetFlags(flags);
    } else if (has(option, "Look")) {
        static const struct {
            const char *word;
            OrvWindow::Look look;
        } looks[] = {{"Document", OrvWindow::Document}, {"Titled", OrvWindow::Titled},
                     {"Floating", OrvWindow::Floating}, {"Modal", OrvWindow::Modal},
                     {"Bordered", OrvWindow::Bordered}, {"No-Border", OrvWindow::NoBorder}};
        for (const auto &l : looks)
            if (has(value, l.word)) {
                window->SetLook(l.look);
                break;
            }
    } else if (has(option, "Feel")) {
        static const struct {
            const char *word;
            OrvWindow::Feel feel;
        } feels[] = {{"Normal", OrvWindow::Normal},
                     {"Modal-App", OrvWindow::ModalApp},
                     {"Modal-All", OrvWindow::ModalAll},
                     {"Floating-App", OrvWindow::FloatingApp},
                     {"Floating-All", OrvWindow::FloatingAll}};
        for (const auto &f : feels)
            if (has(value, f.word)) {
                window->SetFeel(f.feel);
                break;
            }
    } else if (has(option, "Title")) {
        window->setWindowTitle(QString::fromUtf8(value));
    } else {
        ErrorGen("Unknown option");
    }
}

void OrvInterface::WindowSet(const char *option, const char *id) {
    QWidget *view = viewList.GetView(id);
    if (!view) return Error(id, "VIEW");
    OrvWindow *window = WindowOf(view);
    if (!window) return ErrorGen("Unable to lock window");
    if (has(option, "maximize")) {
        if (window->isMaximized())
            window->showNormal();
        else
            window->showMaximized();
    } else if (has(option, "minimize")) {
        if (window->isMinimized())
            window->showNormal();
        else
            window->showMinimized();
    } else if (has(option, "deactivate")) {
        // Qt cannot hand the focus away on its own; the window gives up its focus widget.
        if (QWidget *focus = window->focusWidget()) focus->clearFocus();
    } else if (has(option, "activate")) {
        window->raise();
        window->activateWindow();
    } else {
        ErrorGen("Unknown option");
    }
}

void OrvInterface::WindowSet(const char *option, int r, int g, int b, const char *id) {
    QWidget *view = viewList.GetView(id);
    if (!view) return Error(id, "VIEW");
    if (!WindowOf(view)) return ErrorGen("Unable to lock window");
    QColor colour(clampColour(r), clampColour(g), clampColour(b), std::clamp(drawAlpha, 0, 255));
    auto *orvView = dynamic_cast<OrvView *>(view);
    if (has(option, "BGColor")) {
        if (orvView) {
            orvView->SetViewColor(colour);
        } else {
            QPalette palette = view->palette();
            palette.setColor(view->backgroundRole(), colour);
            view->setPalette(palette);
            view->setAutoFillBackground(true);
            view->update();
        }
    } else if (has(option, "HighColor") || has(option, "LowColor")) {
        if (!orvView) return Error(id, "VIEW");
        bool high = has(option, "HighColor");
        orvView->alphaMode = colour.alpha() != 255;
        orvView->AddItem({high ? OrvView::Item::HighColor : OrvView::Item::LowColor, colour});
    } else {
        ErrorGen("Unknown option");
    }
}

void OrvInterface::WindowSet(const char *option, double x, double y, const char *id) {
    QWidget *view = viewList.GetView(id);
    if (!view) return Error(id, "VIEW");
    OrvWindow *window = WindowOf(view);
    if (!window) return ErrorGen("Unable to lock window");
    int minW, maxW, minH, maxH;
    window->GetSizeLimits(&minW, &maxW, &minH, &maxH);
    if (has(option, "ResizeTo")) {
        window->resize(pixels(x), pixels(y));
    } else if (has(option, "MoveTo")) {
        window->move(pixels(x), pixels(y));
    } else if (has(option, "MinimumTo")) {
        window->SetSizeLimits(pixels(x), maxW, pixels(y), maxH);
    } else if (has(option, "MaximumTo")) {
        window->SetSizeLimits(minW, pixels(x), minH, pixels(y));
    } else {
        ErrorGen("Unknown option");
    }
}

int OrvInterface::WindowGet(const char *id, const char *option) {
    QWidget *view = viewList.GetView(id);
    if (!view) {
        Error(id, "VIEW");
        return -1;
    }
    OrvWindow *window = WindowOf(view);
    if (!window) {
        ErrorGen("Unable to lock window");
        return -1;
    }
    int minW, maxW, minH, maxH;
    window->GetSizeLimits(&minW, &maxW, &minH, &maxH);
    if (has(option, "position-x")) return window->frameGeometry().x();
    if (has(option, "position-y")) return window->frameGeometry().y();
    if (has(option, "minimum-width")) return minW;
    if (has(option, "minimum-height")) return minH;
    if (has(option, "maximum-width")) return maxW;
    if (has(option, "maximum-height")) return maxH;
    if (has(option, "width")) return window->width();
    if (has(option, "height")) return window->height();
    return -1;
}

// ---------------------------------------------------------------------------
// Messages between programs and desktop values

int OrvInterface::MessageSend(const char *signature, const char *text) {
    if (text && strchr(text, '|')) return SEND_REFUSED;
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected()) return 1;
    std::string service = serviceFor(signature ? signature : "");
    if (service.size() > 255) return 1;
    QDBusMessage call =
        QDBusMessage::createMethodCall(QString::fromStdString(service), DBUS_PATH, DBUS_INTERFACE, DBUS_METHOD);
    call << QString::fromUtf8(text ? text : "");
    // Waiting goes on serving events, texts sent to this program among them:
    // two programs sending to each other at once would otherwise wait forever.
    QDBusMessage reply = bus.call(call, QDBus::BlockWithGui, std::numeric_limits<int>::max());
    if (reply.type() == QDBusMessage::ReplyMessage) return 0;
    QString name = reply.errorName();
    if (name == DBUS_REFUSED) return SEND_REFUSED;
    if (name == "org.freedesktop.DBus.Error.ServiceUnknown" || name == "org.freedesktop.DBus.Error.NameHasNoOwner" ||
        name == "org.freedesktop.DBus.Error.Disconnected" || name == "org.freedesktop.DBus.Error.InvalidArgs")
        return 1;
    if (name == "org.freedesktop.DBus.Error.LimitsExceeded" || name == "org.freedesktop.DBus.Error.NoMemory") return 2;
    if (name == "org.freedesktop.DBus.Error.NoReply" || name == "org.freedesktop.DBus.Error.Timeout" ||
        name == "org.freedesktop.DBus.Error.TimedOut")
        return 3;
    return 4;
}

int OrvInterface::DesktopParam(bool width) {
    QScreen *screen = QGuiApplication::primaryScreen();
    if (!screen) return 0;
    return width ? screen->geometry().width() : screen->geometry().height();
}

int OrvInterface::MenuHeight() {
    QMenuBar bar;
    bar.addMenu("X");
    return bar.sizeHint().height();
}

int OrvInterface::ScrollbarWidth() { return QApplication::style()->pixelMetric(QStyle::PM_ScrollBarExtent); }

// ---------------------------------------------------------------------------
// Entry from the interpreter executable

OI_EXPORT int orv_gui_run(const OrvGuiHost *host) {
    if (!host || host->version != ORV_GUI_HOST_VERSION) return 1;
    // Qt sees only the program's name and the platform: the program's own
    // arguments are not Qt's business.
    static char platformOption[] = "-platform";
    static char name[256];
    static char platform[64];
    static char *qtArgv[4];
    int qtArgc = 0;
    snprintf(name, sizeof name, "%s", host->argc > 0 && host->argv[0] ? host->argv[0] : "orv");
    qtArgv[qtArgc++] = name;
    if (!getenv("QT_QPA_PLATFORM")) {
        const char *display = getenv("DISPLAY");
        const char *wayland = getenv("WAYLAND_DISPLAY");
        if (wayland && *wayland)
            snprintf(platform, sizeof platform, "wayland;xcb;offscreen");
        else if (display && *display)
            snprintf(platform, sizeof platform, "xcb;offscreen");
        else
            snprintf(platform, sizeof platform, "offscreen");
        qtArgv[qtArgc++] = platformOption;
        qtArgv[qtArgc++] = platform;
    }
    qtArgv[qtArgc] = nullptr;
    static int argc;
    argc = qtArgc;
    qtHandler = qInstallMessageHandler(filterMessages);
    choosingPlatform = qtArgc > 1;
    auto *app = new OrvApplication(argc, qtArgv);
    choosingPlatform = false;
    // QApplication takes the locale from the environment; numbers the
    // interpreter prints or reads keep their decimal point whatever it is.
    // The interpreter thread waits for the start, so it is not formatting now.
    setlocale(LC_NUMERIC, "C");
    orvApplication = new OrvInterface(host);
    int code = orvApplication->Run();
    delete orvApplication;
    orvApplication = nullptr;
    delete app;
    return code;
}
