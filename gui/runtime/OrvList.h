// The registry of named views: windows' root views, views, box views and the
// pages of containers, in registration order. Names need not be unique; a
// lookup finds the first entry with the name. Names and views are indexed, so
// a lookup costs the same however many views there are.
#pragma once

#include <QPointer>
#include <QWidget>
#include <list>
#include <string>
#include <unordered_map>
#include <vector>

class OrvList {
public:
    void AddView(const char *name, QWidget *view, int type);
    QWidget *GetView(const char *name) const;  // the first entry's view, or null
    void DelView(const char *name);
    void DelAll();
    // Removes every entry for `view` or a view inside it, and entries of views already gone.
    void DelTree(QWidget *view);
    int CountItems() const { return static_cast<int>(entries.size()); }
    // Where `view` stands in registration order (smaller is earlier), or -1
    // when it is not registered.
    long Position(QWidget *view) const;

private:
    struct Entry {
        std::string name;
        QPointer<QWidget> view;  // null once the view is gone
        QWidget *key;            // the address it was registered with
        int type;
        long serial;
    };
    using Iterator = std::list<Entry>::iterator;
    void erase(Iterator entry);

    std::list<Entry> entries;
    std::unordered_map<std::string, std::vector<Iterator>> byName;  // in registration order
    std::unordered_map<QWidget *, std::vector<Iterator>> byView;
    long nextSerial = 0;
};
