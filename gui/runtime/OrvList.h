// The registry of named views: windows' root views, views, box views and the
// pages of containers, in registration order. Names need not be unique; a
// lookup finds the first entry with the name.
#pragma once

#include <QPointer>
#include <QWidget>
#include <string>
#include <vector>

class OrvList {
public:
    void AddView(const char *name, QWidget *view, int type);
    int ViewNum(const char *name) const;  // index of the first entry, or -1
    QWidget *GetView(const char *name) const;
    int GetType(const char *name) const;  // 0 when unknown
    void DelView(const char *name);
    void DelAll();
    // Removes every entry for `view` or a view inside it, and entries of views already gone.
    void DelTree(QWidget *view);
    int CountItems() const { return static_cast<int>(names.size()); }
    QWidget *ItemAt(int index) const;
    const char *NameAt(int index) const;
    void PrintOut() const;

private:
    std::vector<std::string> names;
    std::vector<QPointer<QWidget>> views;  // null once a view is gone
    std::vector<int> types;
};
