#include "OrvInterface.h"

#include <fcntl.h>
#include <unistd.h>

#include <QApplication>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusVirtualObject>
#include <QEvent>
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
    // Without a print system every printer is a PDF file; the page setup
    // serves those all the same.
    if (type == QtWarningMsg && message.startsWith("QPageSetupDialog: Cannot be used on non-native printers")) return;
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
    if (pipe2(queueWake, O_CLOEXEC | O_NONBLOCK) == 0) {
        auto *work = new QSocketNotifier(queueWake[0], QSocketNotifier::Read, this);
        connect(work, &QSocketNotifier::activated, this, [this]() {
            char bytes[64];
            while (read(queueWake[0], bytes, sizeof bytes) > 0) {
            }
            drainQueue();
        });
    }

    serviceName = serviceFor(host->signature ? host->signature : "application/x-vnd.orv-app");
    startMessaging();
}

OrvInterface::~OrvInterface() {
    for (int fd : queueWake)
        if (fd >= 0) close(fd);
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
    queueClosed = true;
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
    // Library names live as long as the program: the pointer can travel.
    issueLine = line;
    issueLibrary = library;
}

void OrvInterface::SetMainFileName(const char *name) {
    std::string copy = name ? name : "";
    Call(
        [this, copy]() {
            mainFileName = copy;
            currentLibrary = nullptr;
            return 0;
        },
        0);
}

void OrvInterface::Queue(std::function<void()> f) {
    if (queueClosed.load(std::memory_order_acquire)) return;
    size_t at = tail.load(std::memory_order_relaxed);
    if (at - head.load(std::memory_order_acquire) >= QUEUE_LIMIT) {
        // The ring is full: the GUI thread empties it while we wait.
        Flush();
        if (queueClosed.load(std::memory_order_acquire)) return;
    }
    Pending &slot = ring[at % QUEUE_LIMIT];
    slot.line = issueLine;
    slot.library = issueLibrary;
    slot.run = std::move(f);
    // Sequentially consistent, as the two accesses in drainQueue: either it
    // sees this slot, or this sees its wake-up taken and sends a new one.
    tail.store(at + 1);
    // One wake-up per batch: a byte down a pipe, which takes no lock (a
    // signal ending the process here leaves nothing taken). A full pipe has
    // a wake-up in it already.
    if (!drainPosted.exchange(true) && queueWake[1] >= 0) {
        const char byte = 1;
        if (write(queueWake[1], &byte, 1) < 0) {
        }
    }
}

void OrvInterface::Flush() {
    Call([]() { return 0; }, 0);
}

void OrvInterface::drainQueue() {
    // Operations that arrive from now on send a wake-up of their own.
    drainPosted.store(false);
    const size_t end = tail.load();
    // head is read again each time: an operation that runs a nested event
    // loop may come back here and take the next ones itself.
    for (size_t at = head.load(std::memory_order_relaxed); at < end; at = head.load(std::memory_order_relaxed)) {
        Pending &slot = ring[at % QUEUE_LIMIT];
        std::function<void()> run = std::move(slot.run);
        slot.run = nullptr;
        const int line = slot.line;
        const char *library = slot.library;
        // The slot is free before the operation runs.
        head.store(at + 1, std::memory_order_release);
        // After an error the rest is dropped: the program stops at that line.
        if (stopping || !run) continue;
        enterOperation(line, library);
        run();
    }
}

void OrvInterface::enterOperation(int line, const char *library) {
    currentLine = line;
    if (library == currentLibrary) return;
    currentLibrary = library;
    if (library && strcmp(library, "main") == 0)
        currentFile = mainFileName;
    else
        currentFile = library ? library : "";
}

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
// Lookups

OrvWindow *OrvInterface::WindowOf(QWidget *view) const {
    return view ? dynamic_cast<OrvWindow *>(view->window()) : nullptr;
}

QWidget *OrvInterface::LookupView(const char *id, OrvWindow **window) {
    QWidget *view = viewList.GetView(id);
    if (!view) {
        Error(id, "VIEW");
        return nullptr;
    }
    OrvWindow *owner = WindowOf(view);
    if (!owner) {
        ErrorGen("Unable to lock window");
        return nullptr;
    }
    if (window) *window = owner;
    return view;
}

OrvView *OrvInterface::LookupDrawingView(const char *id, OrvWindow **window) {
    QWidget *view = LookupView(id, window);
    if (!view) return nullptr;
    auto *drawing = dynamic_cast<OrvView *>(view);
    if (!drawing) Error(id, "VIEW");
    return drawing;
}

void OrvInterface::RegisterView(const char *name, QWidget *view) {
    viewList.AddView(name, view, 1);
    NameWidget(view, name);
}

void OrvInterface::NameWidget(QWidget *widget, const char *id) {
    widget->setObjectName(QString::fromUtf8(id ? id : ""));
    // The id's own bytes, for event texts: not every id is valid UTF-8.
    widget->setProperty("orvId", QByteArray(id ? id : ""));
    auto &list = widgetIds[id ? id : ""];
    std::erase_if(list, [](const QPointer<QWidget> &w) { return w.isNull(); });
    if (std::find(list.begin(), list.end(), widget) == list.end()) list.emplace_back(widget);
}

QWidget *OrvInterface::FindWidget(const char *id, OrvWindow **window) {
    if (!id) return nullptr;
    auto it = widgetIds.find(id);
    if (it == widgetIds.end()) return nullptr;
    auto &list = it->second;
    std::erase_if(list, [](const QPointer<QWidget> &w) { return w.isNull(); });
    // Of the widgets with this id, the one inside the earliest registered
    // view wins; a widget inside no registered view is not found.
    QWidget *best = nullptr;
    long bestPosition = 0;
    for (const QPointer<QWidget> &candidate : list) {
        if (!WindowOf(candidate)) continue;
        long position = -1;
        for (QWidget *w = candidate; w; w = w->parentWidget()) {
            long p = viewList.Position(w);
            if (p >= 0 && (position < 0 || p < position)) position = p;
        }
        if (position >= 0 && (!best || position < bestPosition)) {
            best = candidate;
            bestPosition = position;
        }
    }
    if (best && window) *window = WindowOf(best);
    return best;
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

// What programs lay out by: the same on every style.
int OrvInterface::ScrollbarWidth() { return 14; }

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
