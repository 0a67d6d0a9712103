// Menus the program builds: a menu bar at the top of a view, its menus and
// one level of submenus. Menus are found by their titles and items by their
// labels, so each keeps the label the program gave it (Qt's text escapes "&").
#pragma once

#include <QAction>
#include <QActionGroup>
#include <QMenu>
#include <QString>

class OrvMenu : public QMenu {
public:
    OrvMenu(const QString &title, QWidget *parent);

    // The label a menu or item was made with.
    static QString Label(const QAction *action);
    static void SetLabel(QAction *action, const QString &label);
    // Text as a menu shows it: "&" is not a mnemonic here.
    static QString Shown(const QString &label);

    // Radio mode: at most one item marked, choosing an item marks it.
    void SetRadioMode(bool on);
    bool RadioMode() const { return group != nullptr; }
    // An item added after the menu was made joins its radio group.
    void Adopt(QAction *item);

    // Marks or unmarks an item as the program asks.
    static void SetMarked(QAction *item, bool marked);

private:
    QActionGroup *group = nullptr;
};
