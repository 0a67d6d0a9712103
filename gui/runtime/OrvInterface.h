// The application object: owns the QApplication, the registry of named views
// and the windows, and offers every GUI operation as a method.
//
// Threads: the QApplication lives on the process's main thread (the GUI
// thread). The interpreter thread never touches a Qt object. Operations that
// return nothing go through Queue(): a ring of slots that the interpreter
// fills and the GUI thread empties without a lock (so a signal arriving on
// the interpreter thread never leaves one taken), and one wake-up for all
// operations that arrive before the GUI thread runs. Only Call() orders the
// queue with the GUI thread's other work: whoever looks at the widgets from
// outside the operations must Flush() first. Call() first lets the
// GUI thread do everything queued, then runs its operation there and waits
// for the result. Once the GUI has ended, both return at once (Call() with
// its fallback).
//
// The operations' bodies live in one file per family: WindowOperations.cpp,
// ControlOperations.cpp, and so on; the shared lookups are here.
#pragma once

#include <semaphore.h>
#include <signal.h>

#include <QColor>
#include <QMimeData>
#include <QObject>
#include <QPointer>
#include <QRect>
#include <array>
#include <atomic>
#include <cerrno>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <unordered_map>
#include <vector>

#include "OrvList.h"
#include "oi.h"

class QApplication;

// Blocks asynchronous signals on the calling thread while it lives.
struct SignalHold {
    SignalHold() {
        sigset_t all;
        sigfillset(&all);
        for (int sig : {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT}) sigdelset(&all, sig);
        pthread_sigmask(SIG_BLOCK, &all, &old);
    }
    ~SignalHold() { pthread_sigmask(SIG_SETMASK, &old, nullptr); }
    sigset_t old;
};
class QWidget;
class OrvWindow;
class OrvView;
class OrvText;

class OrvInterface : public QObject {
public:
    explicit OrvInterface(const OrvGuiHost *host);
    ~OrvInterface() override;

    // Runs the event loop until the interpreter asks to exit; returns the status.
    int Run();

    // --- interpreter thread -------------------------------------------------
    // Runs `f` on the GUI thread and returns its result, or `fallback` when the
    // GUI has ended. Stops the interpreter when `f` reported a naming error.
    template <class R, class F>
    R Call(F f, R fallback);
    // Queues `f` for the GUI thread; waits for the queue when it is long.
    void Queue(std::function<void()> f);
    // How many operations have been queued so far: a value read back earlier
    // is still current while this has not moved (and the GUI changed nothing).
    unsigned long Issued() const { return tail.load(std::memory_order_relaxed); }
    // Waits until everything queued has been done; stops the interpreter when
    // an operation reported an error.
    void Flush();
    // All pending events as one text (valid until the next call).
    const char *GetMessageString();

    // Line and file named in GUI error messages.
    void SetCurrentLineNumber(int line, const char *library);
    void SetMainFileName(const char *name);

    // --- GUI thread -------------------------------------------------------------
    // Windows (WindowOperations.cpp)
    void OpenWindow(const QRect &frame, const char *id, const char *title);
    int CloseWindow(const char *id);
    void WindowShow(const char *id);
    void WindowHide(const char *id);
    void WindowClear(const char *id);
    void RemoveView(QWidget *view);
    void WindowSet(const char *option, const char *value, const char *id);
    void WindowSet(const char *option, const char *id);
    void WindowSet(const char *option, int r, int g, int b, const char *id);
    void WindowSet(const char *option, double x, double y, const char *id);
    int WindowGet(const char *id, const char *option);
    void DrawClear(const char *id, bool quiet);
    void DrawClear(const char *id) { DrawClear(id, false); }

    // Views and drawing (OrvDrawing.cpp)
    void View(const QRect &frame, const char *id, const char *view);
    void BoxView(const QRect &frame, const char *id, const char *label, int border, const char *view);
    void DrawText(double x, double y, const char *text, const char *view);
    void DrawRect(double x1, double y1, double x2, double y2, const char *view);
    void DrawDot(double x, double y, const char *view);
    void DrawLine(double x1, double y1, double x2, double y2, const char *view);
    void DrawCircle(double x, double y, double r, const char *view);
    void DrawEllipse(double x, double y, double rx, double ry, const char *view);
    void DrawCurve(double x1, double y1, double x2, double y2, double x3, double y3, double x4, double y4,
                   const char *view);
    int CreateImage(double x, double y, const char *file, const char *view);
    int CreateImage(double x1, double y1, double x2, double y2, const char *file, const char *view);
    int CreateSVG(double x1, double y1, double x2, double y2, const char *file, const char *view);
    void DrawSet1(const char *font, const char *view);
    void DrawSet2(int outline, const char *pattern);
    void DrawSet3(const char *option, int value);
    double DrawGet(const char *option, const char *text, const char *view);
    double DrawGet(const char *option, const char *view) { return DrawGet(option, "", view); }
    std::string DrawGet(const char *option);
    void DropZone(const char *view);
    int IsMouseIn(const char *view);
    std::string GetMouseMessages(const char *view);
    std::string KeyboardMessages(const char *view);
    // For tests: with ORV_GUI_SNAPSHOT naming a folder, a window's picture is
    // saved there (as ID.ppm) when the program closes it.
    void SaveSnapshot(OrvWindow *window);

    int MessageSend(const char *signature, const char *text);
    int DesktopParam(bool width);
    int MenuHeight();  // MenuOperations.cpp
    int ScrollbarWidth();

    // List, drop, tree and column boxes (BoxOperations.cpp)
    void CreateListBox(const QRect &frame, const char *id, int scrollbars, const char *view);
    void ListboxAdd(const char *id, const char *text);
    void ListboxAdd(const char *id, int position, const char *text);
    void RemoveItem(const char *id, const char *text);
    void ListboxRemove(const char *id, int position);
    void ClearItems(const char *id);
    void ListboxSelect(const char *id, int position);
    void ListSort(const char *id);
    std::string ListboxGet(const char *id, int position);
    int ListboxCount(const char *id);
    void CreateDropBox(const QRect &frame, const char *id, const char *label, const char *view);
    void CreateItem(const char *id, const char *text);
    void DropBoxRemove(const char *id, int position);
    void DropBoxClear(const char *id);
    void DropBoxSelect(const char *id, int position);
    std::string DropBoxGet(const char *id, int position);
    int DropBoxCount(const char *id);
    void TreeBox1(const QRect &frame, const char *id, int scrollbars, const char *view);
    void TreeBox2(const char *id, const char *text);
    void TreeBox3(const char *id, const char *head, const char *text, int expanded);
    void TreeBox12(const char *id, const char *text, int position);
    void TreeBox4(const char *id);
    void TreeBox5(const char *id, const char *text);
    void TreeBox8(const char *id, int position);
    void TreeBox9(const char *id, const char *head, const char *text);
    void TreeBox7(const char *id, int position);
    void TreeBox10(const char *id, const char *head);
    void TreeBox11(const char *id, const char *head);
    void TreeSort(const char *id);
    std::string TreeboxGet(const char *id, int position);
    int TreeboxCount(const char *id);
    void FileBox(const QRect &frame, const char *id, int scrollbars, const char *view);
    void FileBoxAdd(const char *id, const char *name, double minimumWidth, double width, const char *options);
    void FileBoxAdd(const char *id, const char *column, const char *text);
    void ColumnBoxAdd(const char *id, const char *column, int row, const char *text);
    void ColumnBoxRemove(const char *id, int row);
    void FileBoxClear(const char *id);
    void ColumnBoxSelect(const char *id, int row);
    void ColumnBoxColor(const char *id, const char *option, int r, int g, int b);
    std::string ColumnBoxGet(const char *id, const char *column, int row);
    int ColumnBoxCount(const char *id);

    // Controls (ControlOperations.cpp)
    void CreateButton(const QRect &frame, const char *id, const char *label, const char *view);
    void CreateCheckBox(double x, double y, const char *id, const char *label, int value, const char *view);
    void CreateRadioButton(double x, double y, const char *id, const char *label, int value, const char *view);
    void CreateTextControl(const QRect &frame, const char *id, const char *label, const char *text, const char *view);
    void CreateText(double x, double y, const char *id, const char *text, const char *view);
    void Slider(const QRect &frame, const char *id, const char *label, int min, int max, const char *view);
    void Slider(const QRect &frame, const char *id, const char *label, int min, int max, const char *options,
                const char *view);
    void SetSlider(const char *id, const char *minLabel, const char *maxLabel);
    void SetSlider(const char *id, const char *where, int count);
    void SetSlider(const char *id, const char *option, int r, int g, int b);
    void SetSlider(const char *id, int value);
    int SliderGet(const char *id);
    void ColorControl(double x, double y, const char *id, const char *view);
    void ColorControl(const char *id, int r, int g, int b);
    int ColorControlGet(const char *id, const char *component);
    void TextControl(const char *id, const char *text);
    void TextControl(const char *id, int hide);
    void TextControl(const char *id);
    std::string TextControlGet(const char *id);
    void ButtonImage(double x, double y, const char *id, const char *pressedImage, const char *normalImage,
                     const char *disabledImage, const char *view);
    void CheckboxImage(double x, double y, const char *id, const char *onImage, const char *offImage,
                       const char *disabledOnImage, const char *disabledOffImage, int value, const char *view);
    void CheckboxSet(const char *id, int value);
    void RadioSet(const char *id, int value);
    void Calendar(double x, double y, const char *id, const char *format, const char *date, const char *view);
    void Calendar(const char *id, const char *date);
    std::string Calendar(const char *id);
    void SpinControl(double x, double y, const char *id, const char *label, int min, int max, int step,
                     const char *view);
    void SpinControl(const char *id, int value);
    int SpinControlGet(const char *id);
    void TextURL(double x, double y, const char *id, const char *text, const char *url, const char *view);
    void TextURL(const char *id, const char *option, int r, int g, int b);
    void SetOption(const char *id, const char *option, const char *text);
    void SetOption(const char *id, const char *option, int value);
    void SetOption(const char *id, const char *option);
    void SetOption(const char *id, const char *option, int r, int g, int b);
    void SetOption(const char *option, const QRect &frame);

    // Menus (MenuOperations.cpp)
    void CreateMenu(const char *menu, const char *item, const char *shortcut, const char *view);
    void SubMenu(const char *menu, const char *submenu, const char *item, const char *shortcut, const char *view);
    void Menu(const char *menu, int radio, const char *view);
    void SubMenu(const char *menu, const char *submenu, int radio, const char *view);
    void Menu3(const char *menu, const char *item, const char *option, const char *view);
    void SubMenu3(const char *menu, const char *submenu, const char *item, const char *option, const char *view);
    std::string PopUpMenu(double x, double y, const char *items, const char *view);

    // Containers (ContainerOperations.cpp)
    void SetLayout(const char *layout, const char *view);
    void Tab(const QRect &frame, const char *id, const char *names, const char *view);
    void TabSet(const char *id, int tab);
    int TabViewGet(const char *id);
    void StackViews(const QRect &frame, const char *id, int count, const char *view);
    void StackViews(const char *id, int page);
    int StackViewGet(const char *id);
    void SplitView(const QRect &frame, const char *id, int vertical, int thick, const char *view);
    void SplitView(const char *id, const char *option, double position);
    void SplitView(const char *id, const char *option, double min1, double min2);
    double SplitViewGet(const char *id, const char *option);
    void Scrollbar(const char *id, int bars, const char *view);
    void ScrollbarSet(const char *id, const char *option, double position);
    void ScrollbarSet(const char *id, const char *option, double a, double b);
    double ScrollbarGet(const char *id, const char *option);
    // Text editor (TextOperations.cpp)
    void TextEdit(const QRect &frame, const char *id, int scrollbars, const char *view);
    void TextAdd(const char *id, const char *text);
    void TextSet(const char *id, const char *option);
    void TextSet(const char *id, const char *option, int value);
    void TextSet(const char *id, const char *option, const char *value);
    void TextColor(const char *id, const char *option, const char *word);
    void TextColor(const char *id, const char *option, int r, int g, int b);
    void TextClear(const char *id);
    std::string TextGet(const char *id);
    std::string TextGet(const char *id, int line);
    int TextGet(const char *id, const char *option);
    double TextGet(const char *id, const char *option, int n);
    int TextGet(const char *id, const char *option, const char *text);
    // The editor named `id`; null after reporting it as not a "TEXTEDIT".
    OrvText *FindText(const char *id);
    // Desktop services (DesktopOperations.cpp)
    int CreateAlert(const char *text, const char *button, const char *type);
    int NewAlert(const char *text, const char *button1, const char *button2, const char *button3, const char *type);
    std::string LoadFilePanel(const char *path);
    std::string SaveFilePanel(const char *path);
    std::string SaveFilePanel(const char *path, const char *name);
    void ClipboardCopy(const char *text);
    std::string ClipboardPaste();
    void ToolTips(const char *view, const char *text);
    void ToolTipsColor(const char *option, int r, int g, int b);
    void ApplyToolTipColours();
    int ThreadKill(const char *option, int id);
    int SoundPlay(const char *file, int loop);
    // Printing: status 0 printed, 1 page setup cancelled, 2 settings not
    // accepted, 3 no such view, 4 no pages to print, 5 the job stopped.
    int Printer(const char *job, const char *settingsFile, const char *view);
    // 0 saved, 1 cancelled, 2 the settings file cannot be written.
    int PrinterConfig(const char *settingsFile);
    // The text last copied, byte for byte, while its clipboard data is current.
    std::string clipboardBytes;
    QPointer<QMimeData> clipboardData;
    QColor toolTipBackground = QColor(255, 255, 130);
    QColor toolTipText = QColor(0, 0, 0);
    bool toolTipColoursSet = false;

    // Naming errors: remembered here, reported by Call() on the interpreter thread.
    void Error(const char *name, const char *kind);
    void ErrorGen(const char *message);
    bool Stopped() const { return stopping; }

    // --- Lookups every family shares (GUI thread) -----------------------------
    // The registered view `id` and its window; null after reporting the error
    // ("VIEW" when it is not registered, "Unable to lock window" when it is in
    // none of our windows).
    QWidget *LookupView(const char *id, OrvWindow **window = nullptr);
    // The same, for a view that must keep a display list (else "VIEW").
    OrvView *LookupDrawingView(const char *id, OrvWindow **window = nullptr);
    // The control lookup: the widget named `id` inside the first registered
    // view (in registration order) that holds one; null when none does.
    QWidget *FindWidget(const char *id, OrvWindow **window = nullptr);
    // Typed lookup: the widget named `id` if it is a T, else null; with a
    // kind word, a missing or mistyped widget is reported as an Error of that kind.
    template <class T>
    T *Find(const char *id, const char *kind = nullptr) {
        T *found = dynamic_cast<T *>(FindWidget(id));
        if (!found && kind) Error(id, kind);
        return found;
    }
    // Registers a view under `name` (the registry) and indexes it as a widget.
    void RegisterView(const char *name, QWidget *view);
    // Names a widget: its object name and the widget index.
    void NameWidget(QWidget *widget, const char *id);

    // Events arriving at the application itself (any thread).
    void QueueApplicationEvent(const std::string &text);
    void QuitRequested();
    // The display went away (GUI thread): the program goes on without it.
    void DisplayLost();

    // The window holding `view`, or null when it is not one of ours.
    OrvWindow *WindowOf(QWidget *view) const;

    OrvList viewList;
    std::vector<OrvWindow *> windows;
    // Drawing state shared by all views.
    int drawAlpha = 255;
    bool drawOutline = false;
    std::array<uint8_t, 8> drawPattern = {0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff};
    // How many operations may wait in the queue before the interpreter waits.
    static constexpr size_t QUEUE_LIMIT = 4096;

private:
    friend class OrvApplication;
    void startMessaging();
    void exitRequested(int code);
    void readWakePipe();
    std::string collectWindowMessages();
    bool guiEnded();  // marks the GUI gone; true when the interpreter asked for it
    void waitForExit();
    // GUI thread: does everything queued, in order, until an operation fails.
    void drainQueue();
    // GUI thread: the line and library an operation was issued from.
    void enterOperation(int line, const char *library);

    const OrvGuiHost *host;
    QApplication *app = nullptr;
    std::thread::id guiThread;

    // Guards the fields below and every call's completion. The interpreter
    // thread holds it only briefly and with signals blocked, so that a signal
    // handler ending the process never leaves it taken.
    std::mutex lock;
    sem_t *pending = nullptr;  // the call the interpreter waits for, if any
    bool ended = false;        // the event loop is gone: calls return at once
    bool exitWanted = false;   // the interpreter asked to exit
    int exitCode = 0;
    bool quitRequested = false;
    std::string applicationQueue;

    // Operations waiting for the GUI thread, with the line each came from.
    struct Pending {
        int line;
        const char *library;
        std::function<void()> run;
    };
    // The ring: the interpreter writes slot tail, the GUI thread takes slot
    // head; each side publishes its index after it is done with the slot.
    std::unique_ptr<Pending[]> ring{new Pending[QUEUE_LIMIT]};
    std::atomic<size_t> head{0}, tail{0};
    std::atomic<bool> drainPosted{false};  // a wake-up is on its way
    std::atomic<bool> queueClosed{false};  // the GUI has ended: operations are dropped
    int queueWake[2] = {-1, -1};           // interpreter -> GUI thread: "the ring has work"

    // Widgets by id; entries of widgets gone are dropped as they are met.
    std::unordered_map<std::string, std::vector<QPointer<QWidget>>> widgetIds;

    // Interpreter thread: where the operation being issued comes from.
    int issueLine = -1;
    const char *issueLibrary = nullptr;

    bool stopping = false;
    std::string stopText;
    // GUI thread: where the operation being done came from.
    int currentLine = -1;
    const char *currentLibrary = nullptr;
    std::string currentFile;
    std::string mainFileName;
    std::string messageBuffer;
    std::string serviceName;
    bool messagingOn = false;
};

extern OrvInterface *orvApplication;

template <class R, class F>
R OrvInterface::Call(F f, R fallback) {
    if (std::this_thread::get_id() == guiThread) return f();
    const int line = issueLine;
    const char *library = issueLibrary;
    struct Job {
        R result;
        bool done = false;
        bool abandoned = false;
        sem_t ready;
        explicit Job(R r) : result(r) { sem_init(&ready, 0, 0); }
        ~Job() { sem_destroy(&ready); }
    };
    auto job = std::make_shared<Job>(fallback);
    {
        SignalHold quiet;
        std::lock_guard<std::mutex> hold(lock);
        if (ended) return fallback;
        pending = &job->ready;
        QMetaObject::invokeMethod(
            this,
            [this, job, f, line, library]() mutable {
                {
                    std::lock_guard<std::mutex> g(lock);
                    if (job->abandoned) return;
                }
                drainQueue();
                enterOperation(line, library);
                R value = stopping ? job->result : f();
                std::lock_guard<std::mutex> g(lock);
                job->result = value;
                job->done = true;
                sem_post(&job->ready);
            },
            Qt::QueuedConnection);
    }
    // Waiting holds no lock, so a signal handler may end the process from here.
    while (sem_wait(&job->ready) != 0 && errno == EINTR) {
    }
    R result;
    bool stop;
    {
        SignalHold quiet;
        std::lock_guard<std::mutex> hold(lock);
        pending = nullptr;
        if (!job->done) job->abandoned = true;
        result = job->done ? job->result : fallback;
        stop = stopping;
    }
    if (stop) host->stop(stopText.c_str());
    return result;
}
