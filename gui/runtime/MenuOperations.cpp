// The menu operations: menu bars at the top of a view, menus and submenus
// with items, separators and shortcuts, their states, the menu bar's height
// and the pop-up menu that answers the chosen label.
#include <QApplication>
#include <QKeySequence>
#include <QMenuBar>
#include <QPointer>
#include <algorithm>
#include <cstring>
#include <string>

#include "FollowLayout.h"
#include "OrvInterface.h"
#include "OrvMenu.h"
#include "OrvWindow.h"
#include "option_words.h"

// ---------------------------------------------------------------------------
// OrvMenu

OrvMenu::OrvMenu(const QString &title, QWidget *parent) : QMenu(Shown(title), parent) { SetLabel(menuAction(), title); }

QString OrvMenu::Label(const QAction *action) { return action->property("orvLabel").toString(); }

void OrvMenu::SetLabel(QAction *action, const QString &label) {
    action->setProperty("orvLabel", label);
    action->setText(Shown(label));
}

QString OrvMenu::Shown(const QString &label) {
    QString shown = label;
    shown.replace('&', "&&");
    return shown;
}

void OrvMenu::SetMarked(QAction *item, bool marked) {
    // In radio mode, marking one item unmarks the others.
    auto *menu = dynamic_cast<OrvMenu *>(item->parent());
    if (marked && menu && menu->RadioMode())
        for (QAction *other : menu->actions()) other->setProperty("orvMarked", false);
    item->setProperty("orvMarked", marked);
    if (marked) item->setCheckable(true);
    if (item->isCheckable()) item->setChecked(marked);
}

void OrvMenu::Adopt(QAction *item) {
    if (!group || item->isSeparator() || item->menu()) return;
    item->setCheckable(true);
    group->addAction(item);
}

void OrvMenu::SetRadioMode(bool on) {
    if (on == RadioMode()) return;
    if (on) {
        group = new QActionGroup(this);
        group->setExclusionPolicy(QActionGroup::ExclusionPolicy::ExclusiveOptional);
        // One marked item at most: the first marked one stays.
        bool seen = false;
        for (QAction *item : actions()) {
            if (item->isSeparator() || item->menu()) continue;
            bool marked = item->property("orvMarked").toBool() && !seen;
            seen = seen || marked;
            item->setCheckable(true);
            item->setChecked(marked);
            item->setProperty("orvMarked", marked);
            group->addAction(item);
        }
    } else {
        for (QAction *item : group->actions()) group->removeAction(item);
        delete group;
        group = nullptr;
    }
}

namespace {

QString utf8(const char *text) { return QString::fromUtf8(text ? text : ""); }

// A shortcut text: the last character is the key (the only one when the text
// is one character long); "s", "c" and "o" before it add Shift, Control and
// Option. The command key every menu shortcut has is Ctrl here; Control is
// then Alt and Option the Meta (Super) key.
QKeySequence shortcutOf(const char *text) {
    QString s = utf8(text);
    if (s.isEmpty()) return QKeySequence();
    QString key = s.right(1);
    if (s.size() >= 2 && s.at(s.size() - 2).isHighSurrogate()) key = s.right(2);
    Qt::KeyboardModifiers mods = Qt::ControlModifier;
    const QString head = s.left(s.size() - key.size()).toLower();
    if (head.contains('s')) mods |= Qt::ShiftModifier;
    if (head.contains('c')) mods |= Qt::AltModifier;
    if (head.contains('o')) mods |= Qt::MetaModifier;
    const uint code = key.toUpper().toUcs4().value(0);
    if (code == 0 || code == ' ') return QKeySequence();
    return QKeySequence(QKeyCombination(mods, static_cast<Qt::Key>(code)));
}

QMenuBar *findBar(QWidget *view) {
    if (view->objectName() == "menubar")
        if (auto *bar = qobject_cast<QMenuBar *>(view)) return bar;
    return view->findChild<QMenuBar *>("menubar");
}

// The menu bar of a view, made on first use: one row at the top of the view,
// following its width.
QMenuBar *barOf(QWidget *view) {
    if (QMenuBar *bar = findBar(view)) return bar;
    auto *bar = new QMenuBar(view);
    bar->setObjectName("menubar");
    bar->setNativeMenuBar(false);
    bar->setGeometry(0, 0, view->width(), bar->sizeHint().height());
    Follow::Set(bar, Follow::Left | Follow::Right | Follow::Top);
    bar->show();
    bar->raise();
    return bar;
}

// One row of items high, as wide as its view.
void fitBar(QMenuBar *bar) {
    const int height = std::max(bar->sizeHint().height(), bar->heightForWidth(bar->width()));
    if (height != bar->height()) {
        bar->resize(bar->width(), height);
        Follow::Rebase(bar);
    }
}

// The last menu-bar menu titled `title` when it is one of ours; made and
// appended when there is none.
OrvMenu *ownMenu(QMenuBar *bar, const QString &title) {
    QAction *last = nullptr;
    for (QAction *a : bar->actions())
        if (a->menu() && OrvMenu::Label(a) == title) last = a;
    if (last)
        if (auto *menu = dynamic_cast<OrvMenu *>(last->menu())) return menu;
    auto *menu = new OrvMenu(title, bar);
    bar->addMenu(menu);
    return menu;
}

// The submenu of the last menu-bar item titled `title`, whatever its class;
// an OrvMenu made when there is none.
QMenu *anyMenu(QMenuBar *bar, const QString &title) {
    QAction *last = nullptr;
    for (QAction *a : bar->actions())
        if (a->menu() && OrvMenu::Label(a) == title) last = a;
    if (last) return last->menu();
    auto *menu = new OrvMenu(title, bar);
    bar->addMenu(menu);
    return menu;
}

// The first item of `menu` labelled `label`, or null.
QAction *itemOf(QMenu *menu, const QString &label) {
    for (QAction *a : menu->actions())
        if (!a->isSeparator() && OrvMenu::Label(a) == label) return a;
    return nullptr;
}

// The view's name in event texts: the id's own bytes.
std::string idOf(QWidget *view) { return view->property("orvId").toByteArray().toStdString(); }

// Appends an item or a separator to `menu`; choosing the item adds `event`
// to the window's event text.
void addItem(OrvInterface *application, QMenu *menu, const QString &label, const char *shortcut,
             const std::string &event, QWidget *view) {
    if (label == "--") {
        menu->addSeparator();
        return;
    }
    auto *item = new QAction(menu);
    OrvMenu::SetLabel(item, label);
    item->setShortcut(shortcutOf(shortcut));
    // Shortcuts work wherever the menu bar's window has the focus.
    item->setShortcutContext(Qt::WindowShortcut);
    menu->addAction(item);
    if (auto *own = dynamic_cast<OrvMenu *>(menu)) own->Adopt(item);
    QPointer<QWidget> holder(view);
    QObject::connect(item, &QAction::triggered, item, [application, item, event, holder]() {
        auto *own = dynamic_cast<OrvMenu *>(item->parent());
        if (own && own->RadioMode()) {
            for (QAction *other : own->actions()) other->setProperty("orvMarked", other == item);
            item->setChecked(true);
        } else if (item->isCheckable()) {
            // Choosing a marked item leaves it marked: only the program changes marks.
            item->setChecked(item->property("orvMarked").toBool());
        }
        if (OrvWindow *window = holder ? application->WindowOf(holder) : nullptr) window->AddEvent(event);
    });
}

// Menu3 and SubMenu3's option: "disable", "enable", "mark", "plain", each
// word later in that list winning over the earlier ones; -1 for none.
int stateOf(const char *option) {
    int state = -1;
    const char *words[] = {"disable", "enable", "mark", "plain"};
    for (int i = 0; i < 4; ++i)
        if (has_word(option, words[i])) state = i;
    return state;
}

void applyState(QAction *item, int state) {
    switch (state) {
        case 0: item->setEnabled(false); break;
        case 1: item->setEnabled(true); break;
        case 2: OrvMenu::SetMarked(item, true); break;
        case 3: OrvMenu::SetMarked(item, false); break;
    }
}

}  // namespace

// ---------------------------------------------------------------------------
// Building

void OrvInterface::CreateMenu(const char *menu, const char *item, const char *shortcut, const char *view) {
    QWidget *target = LookupView(view);
    if (!target) return;
    QMenuBar *bar = barOf(target);
    OrvMenu *m = ownMenu(bar, utf8(menu));
    addItem(this, m, utf8(item), shortcut, idOf(target) + ":" + (menu ? menu : "") + ":" + (item ? item : "") + "|",
            target);
    fitBar(bar);
}

void OrvInterface::SubMenu(const char *menu, const char *submenu, const char *item, const char *shortcut,
                           const char *view) {
    if (submenu && strcmp(submenu, "--") == 0) return;
    QWidget *target = LookupView(view);
    if (!target) return;
    QMenuBar *bar = barOf(target);
    QMenu *m = anyMenu(bar, utf8(menu));
    const QString title = utf8(submenu);
    QMenu *sub = nullptr;
    if (QAction *found = itemOf(m, title)) {
        sub = dynamic_cast<OrvMenu *>(found->menu());
        if (!sub) {
            // A plain item (or a foreign submenu) of that title gives way to
            // a submenu at the same place.
            auto *made = new OrvMenu(title, m);
            m->insertMenu(found, made);
            m->removeAction(found);
            if (found->parent() == m) delete found;
            sub = made;
        }
    } else {
        sub = new OrvMenu(title, m);
        m->addMenu(sub);
    }
    addItem(this, sub, utf8(item), shortcut,
            idOf(target) + ":" + (menu ? menu : "") + ":" + (submenu ? submenu : "") + ":" + (item ? item : "") + "|",
            target);
    fitBar(bar);
}

// ---------------------------------------------------------------------------
// States

void OrvInterface::Menu(const char *menu, int radio, const char *view) {
    QWidget *target = LookupView(view);
    if (!target) return;
    QMenuBar *bar = findBar(target);
    if (!bar) return;
    const QString title = utf8(menu);
    for (QAction *a : bar->actions())
        if (OrvMenu::Label(a) == title) {
            if (auto *own = dynamic_cast<OrvMenu *>(a->menu())) own->SetRadioMode(radio != 0);
            return;
        }
}

void OrvInterface::SubMenu(const char *menu, const char *submenu, int radio, const char *view) {
    QWidget *target = LookupView(view);
    if (!target) return;
    QMenuBar *bar = findBar(target);
    if (!bar) return;
    const QString title = utf8(menu), subtitle = utf8(submenu);
    for (QAction *a : bar->actions()) {
        if (!a->menu() || OrvMenu::Label(a) != title) continue;
        for (QAction *s : a->menu()->actions())
            if (s->menu() && OrvMenu::Label(s) == subtitle) {
                if (auto *own = dynamic_cast<OrvMenu *>(s->menu())) own->SetRadioMode(radio != 0);
                break;
            }
    }
}

void OrvInterface::Menu3(const char *menu, const char *item, const char *option, const char *view) {
    int state = stateOf(option);
    if (state < 0) {
        ErrorGen("Unknown option");
        return;
    }
    QWidget *target = LookupView(view);
    if (!target) return;
    QMenuBar *bar = findBar(target);
    if (!bar) return;
    const QString title = utf8(menu), label = utf8(item);
    for (QAction *a : bar->actions())
        if (a->menu() && OrvMenu::Label(a) == title)
            if (QAction *found = itemOf(a->menu(), label)) applyState(found, state);
}

void OrvInterface::SubMenu3(const char *menu, const char *submenu, const char *item, const char *option,
                            const char *view) {
    int state = stateOf(option);
    if (state < 0) {
        ErrorGen("Unknown option");
        return;
    }
    QWidget *target = LookupView(view);
    if (!target) return;
    QMenuBar *bar = findBar(target);
    if (!bar) return;
    const QString title = utf8(menu), subtitle = utf8(submenu), label = utf8(item);
    for (QAction *a : bar->actions()) {
        if (!a->menu() || OrvMenu::Label(a) != title) continue;
        for (QAction *s : a->menu()->actions())
            if (s->menu() && OrvMenu::Label(s) == subtitle)
                if (QAction *found = itemOf(s->menu(), label)) applyState(found, state);
    }
}

// ---------------------------------------------------------------------------
// Height and pop-up

int OrvInterface::MenuHeight() {
    for (OrvWindow *window : windows) {
        if (window->windowTitle() == "_TOOLTIPWINDOW") continue;
        if (QMenuBar *bar = window->findChild<QMenuBar *>("menubar")) return bar->height();
    }
    return -1;
}

std::string OrvInterface::PopUpMenu(double x, double y, const char *items, const char *view) {
    QWidget *target = LookupView(view);
    if (!target) return "";
    QMenu popup;
    popup.setObjectName("OrvPopup");
    // Every piece followed by "|" is an item or, as "--", a separator; the
    // piece after the last "|" is always an item.
    const std::string text = items ? items : "";
    size_t start = 0;
    for (;;) {
        size_t bar = text.find('|', start);
        const QString piece = QString::fromUtf8(
            text.data() + start, static_cast<int>((bar == std::string::npos ? text.size() : bar) - start));
        if (bar != std::string::npos && piece == "--") {
            popup.addSeparator();
        } else {
            QAction *item = popup.addAction(OrvMenu::Shown(piece));
            OrvMenu::SetLabel(item, piece);
        }
        if (bar == std::string::npos) break;
        start = bar + 1;
    }
    auto clamp = [](double v) { return v != v ? 0 : static_cast<int>(std::clamp(v, -1e6, 1e6)); };
    const QPoint where = target->mapToGlobal(QPoint(clamp(x), clamp(y)));
    // Without a screen nobody can choose: the menu counts as dismissed.
    if (QGuiApplication::platformName() == "offscreen") return std::string();
    // The pop-up runs its own event loop: windows go on painting meanwhile.
    QAction *chosen = popup.exec(where);
    return chosen ? OrvMenu::Label(chosen).toStdString() : std::string();
}
