// Menus built through the runtime module's `oi_` functions from a second
// thread, as the interpreter builds them, then read and chosen from on the
// GUI thread: the order of menus and items, separators, shortcuts, enabled
// and marked states, radio mode, a submenu taking a plain item's place, and
// the event texts that choosing items makes. A tab view's geometry is
// checked the same way: the tab row, the tabs' widths and a click on each.
#include <dlfcn.h>
#include <pthread.h>
#include <unistd.h>

#include <QAction>
#include <QApplication>
#include <QFontMetricsF>
#include <QKeySequence>
#include <QMenu>
#include <QMenuBar>
#include <QMouseEvent>
#include <QWidget>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>

#include "module_harness.h"

namespace {

using namespace harness;

// Runs `f` on the GUI thread once everything queued is done.
void onGui(const std::function<void()> &f) {
    CALL(oi_Flush)();
    QMetaObject::invokeMethod(qApp, f, Qt::BlockingQueuedConnection);
}

QMenuBar *barOf(const char *title) {
    for (QWidget *w : QApplication::topLevelWidgets())
        if (w->windowTitle() == title) return w->findChild<QMenuBar *>("menubar");
    return nullptr;
}

// The entries of a menu as one text: labels, "--" for separators, a "*"
// after marked items, "-" after disabled ones, "[...]" around submenus.
std::string describe(QMenu *menu) {
    std::string text;
    for (QAction *a : menu->actions()) {
        if (!text.empty()) text += " ";
        if (a->isSeparator()) {
            text += "--";
            continue;
        }
        text += a->property("orvLabel").toString().toStdString();
        if (a->menu()) {
            text += '[';
            text += describe(a->menu());
            text += ']';
        }
        if (a->isChecked()) text += "*";
        if (!a->isEnabled()) text += "-";
    }
    return text;
}

std::string describe(QMenuBar *bar) {
    std::string text;
    for (QAction *a : bar->actions()) {
        text += a->property("orvLabel").toString().toStdString();
        text += ": ";
        text += describe(a->menu());
        text += '\n';
    }
    return text;
}

// The item at the path of labels ("File", "Open") in the window's bar.
QAction *item(const char *window, std::initializer_list<const char *> path) {
    QMenuBar *bar = barOf(window);
    if (!bar) return nullptr;
    QList<QAction *> actions = bar->actions();
    QAction *found = nullptr;
    for (const char *label : path) {
        found = nullptr;
        for (QAction *a : actions)
            if (!a->isSeparator() && a->property("orvLabel").toString() == QString::fromUtf8(label)) {
                found = a;
                break;
            }
        if (!found) return nullptr;
        actions = found->menu() ? found->menu()->actions() : QList<QAction *>();
    }
    return found;
}

void choose(const char *window, std::initializer_list<const char *> path) {
    onGui([&]() {
        if (QAction *a = item(window, path)) a->trigger();
    });
}

std::string state(const char *window) {
    std::string text;
    onGui([&]() {
        if (QMenuBar *bar = barOf(window)) text = describe(bar);
    });
    return text;
}

void *worker(void *) {
    while (!ready) usleep(1000);
    CALL(oi_SetMainFileName)("test.orv");
    CALL(oi_SetCurrentLineNumber)(3, "main");
    check(CALL(oi_MenuHeight)() == -1, "no menu bar yet");
    CALL(oi_OpenWindow)(20, 30, 320, 230, "w", "Menus");
    CALL(oi_View)(10, 100, 200, 190, "pane", "w");
    check(CALL(oi_MenuHeight)() == -1, "a window without a menu bar");

    CALL(oi_CreateMenu)("File", "Open", "o", "w");
    CALL(oi_CreateMenu)("File", "--", "", "w");
    CALL(oi_CreateMenu)("File", "Quit", "scx", "w");
    CALL(oi_CreateMenu)("File", "Open", "", "w");
    CALL(oi_CreateMenu)("Edit", "Undo", "Z", "w");
    CALL(oi_CreateMenu)("Edit", "Recent", "", "w");
    CALL(oi_SubMenu1)("Edit", "Paste", "Plain", "sv", "w");
    CALL(oi_SubMenu1)("Edit", "Recent", "a.txt", "", "w");
    CALL(oi_SubMenu1)("Edit", "Recent", "--", "", "w");
    CALL(oi_SubMenu1)("Edit", "Recent", "b & c", "o1", "w");
    CALL(oi_SubMenu1)("Edit", "--", "nothing", "", "nowhere");
    CALL(oi_CreateMenu)("View", "Small", "", "w");
    CALL(oi_CreateMenu)("View", "Large", "", "w");
    CALL(oi_Menu2)("View", 1, "w");
    CALL(oi_Menu3)("View", "Large", "Mark", "w");
    CALL(oi_Menu3)("File", "Quit", "disable", "w");
    CALL(oi_Menu3)("Nothing", "Quit", "enable", "w");
    CALL(oi_Menu3)("File", "Nothing", "enable", "w");
    CALL(oi_CreateMenu)("Go", "Here", "", "pane");
    std::string s = state("Menus");
    check(s == "File: Open -- Quit- Open\n"
               "Edit: Undo Recent[a.txt -- b & c] Paste[Plain]\n"
               "View: Small Large*\n",
          "menus built", s);

    onGui([&]() {
        QAction *open = item("Menus", {"File", "Open"});
        check(open && open->shortcut() == QKeySequence(Qt::CTRL | Qt::Key_O), "Ctrl+O",
              open ? open->shortcut().toString().toStdString() : "");
        QAction *quit = item("Menus", {"File", "Quit"});
        check(quit && quit->shortcut() == QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::ALT | Qt::Key_X),
              "s, c and the key x", quit ? quit->shortcut().toString().toStdString() : "");
        QAction *undo = item("Menus", {"Edit", "Undo"});
        check(undo && undo->shortcut() == QKeySequence(Qt::CTRL | Qt::Key_Z), "an upper-case key");
        QAction *bc = item("Menus", {"Edit", "Recent", "b & c"});
        check(bc && bc->shortcut() == QKeySequence(Qt::CTRL | Qt::META | Qt::Key_1), "o and a digit");
        check(bc && bc->text() == "b && c", "& is no mnemonic", bc ? bc->text().toStdString() : "");
        QMenuBar *bar = barOf("Menus");
        check(bar && bar->y() == 0 && bar->width() == 300 && bar->height() > 10, "the bar along the top");
        QWidget *pane = nullptr;
        for (QWidget *w : QApplication::topLevelWidgets())
            if (w->windowTitle() == "Menus") pane = w->findChild<QWidget *>("pane");
        QMenuBar *inner = pane ? pane->findChild<QMenuBar *>("menubar") : nullptr;
        check(inner && inner->width() == 190 && inner->y() == 0, "a bar at the top of a view");
    });
    int height = CALL(oi_MenuHeight)();
    check(height > 10 && height < 40, "menu height", std::to_string(height));

    // Choosing items: the event texts.
    choose("Menus", {"File", "Open"});
    choose("Menus", {"Edit", "Recent", "b & c"});
    choose("Menus", {"Edit", "Paste", "Plain"});
    s = CALL(oi_CheckMessages)();
    check(s == "w:File:Open|w:Edit:Recent:b & c|w:Edit:Paste:Plain|", "event texts", s);
    onGui([&]() {
        QWidget *pane = nullptr;
        for (QWidget *w : QApplication::topLevelWidgets())
            if (w->windowTitle() == "Menus") pane = w->findChild<QWidget *>("pane");
        for (QAction *a : pane->findChild<QMenuBar *>("menubar")->actions())
            for (QAction *i : a->menu()->actions()) i->trigger();
    });
    s = CALL(oi_CheckMessages)();
    check(s == "pane:Go:Here|", "the view holding the bar names the event", s);

    // Radio mode: choosing marks the item and unmarks the others.
    choose("Menus", {"View", "Small"});
    s = state("Menus");
    check(s.find("View: Small* Large\n") != std::string::npos, "radio: the chosen one marked", s);
    CALL(oi_Menu3)("View", "Large", "mark", "w");
    s = state("Menus");
    check(s.find("View: Small Large*\n") != std::string::npos, "radio: marking unmarks the other", s);
    CALL(oi_Menu2)("View", 0, "w");
    choose("Menus", {"View", "Small"});
    s = state("Menus");
    check(s.find("View: Small Large*\n") != std::string::npos, "radio off: choosing marks nothing", s);
    s = CALL(oi_CheckMessages)();
    check(s == "w:View:Small|w:View:Small|", "radio items report too", s);

    // Marks outside radio mode stay as the program set them.
    CALL(oi_Menu3)("File", "Open", "mark", "w");
    choose("Menus", {"File", "Open"});
    s = state("Menus");
    check(s.find("File: Open* -- Quit- Open\n") != std::string::npos, "a marked item stays marked", s);
    CALL(oi_Menu3)("File", "Open", "disable mark plain", "w");
    CALL(oi_Menu3)("File", "Quit", "ENABLE", "w");
    choose("Menus", {"File", "Open"});
    s = state("Menus");
    check(s.find("File: Open -- Quit Open\n") != std::string::npos, "plain, and the later word wins", s);
    CALL(oi_SubMenu3)("Edit", "Recent", "a.txt", "disable", "w");
    CALL(oi_SubMenu2)("Edit", "Recent", 1, "w");
    choose("Menus", {"Edit", "Recent", "b & c"});
    s = state("Menus");
    check(s.find("Recent[a.txt- -- b & c*]") != std::string::npos, "submenu states", s);
    CALL(oi_CheckMessages)();

    // Offscreen a pop-up menu cannot be chosen from: it answers "".
    s = CALL(oi_PopUpMenu)(10, 10, "A|--|B", "w");
    check(s.empty(), "pop-up offscreen", s);

    // Tabs as wide as the widest label plus 18, 2 apart; the row as high as
    // the font plus 10; the pages one pixel inside, below the row.
    CALL(oi_Tab)(10, 10, 290, 190, "T", "|A||Longer label|B|", "w");
    check(CALL(oi_TabViewGet)("T") == 1, "first tab");
    onGui([&]() {
        QWidget *window = nullptr;
        for (QWidget *w : QApplication::topLevelWidgets())
            if (w->windowTitle() == "Menus") window = w;
        QWidget *tabs = window->findChild<QWidget *>("T");
        QWidget *page = window->findChild<QWidget *>("T2");
        check(tabs && page && !window->findChild<QWidget *>("T4"), "three pages");
        if (!tabs || !page) return;
        QFontMetricsF metrics(tabs->font());
        const int width = static_cast<int>(std::ceil(metrics.horizontalAdvance("Longer label"))) + 18;
        const int row =
            static_cast<int>(std::ceil(metrics.ascent())) + static_cast<int>(std::ceil(metrics.descent())) + 10;
        check(page->geometry() == QRect(1, row + 1, 278, 180 - row - 2), "page frame",
              std::to_string(page->y()) + " " + std::to_string(row));
        check(page->isHidden(), "pages but the first hidden");
        auto click = [tabs](int x, int y) {
            QMouseEvent press(QEvent::MouseButtonPress, QPointF(x, y), tabs->mapToGlobal(QPointF(x, y)), Qt::LeftButton,
                              Qt::LeftButton, Qt::NoModifier);
            QApplication::sendEvent(tabs, &press);
        };
        click(width + 2, row - 1);  // the second tab's first pixel
        check(page->isVisible(), "a click on the second tab");
        click(width + 1, 5);  // between the tabs
        check(page->isVisible(), "a click between tabs");
        click(2 * (width + 2) + width - 1, 1);  // the third tab's last pixel
        check(page->isHidden(), "a click on the third tab");
        click(3 * (width + 2) + 1, 5);  // beyond the tabs
        click(width + 2, row);          // below the row: on the page
    });
    check(CALL(oi_TabViewGet)("T") == 3, "the third tab shown");
    s = CALL(oi_CheckMessages)();
    check(s.empty(), "tabs make no event text", s);

    check(CALL(oi_CloseWindow)("w") == 1, "close");
    check(CALL(oi_MenuHeight)() == -1, "no menu bar once the window is gone");

    OrvGuiRequest request{orvEXIT, failures ? 1 : 0};
    if (write(wake[1], &request, sizeof request) != sizeof request) _exit(4);
    return nullptr;
}

}  // namespace

int main(int argc, char **argv) {
    if (argc < 2) return 2;
    harness::run(argv[1], "menus_module_test", worker);
}
