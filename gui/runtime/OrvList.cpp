/*
 * Keeps entries in one linked list and finds them through two hash indexes, by name and by
 * address, that hold iterators into it. List iterators survive changes to other entries, so adding
 * or removing one leaves the rest of the indexes valid.
 */
#include "OrvList.h"

#include <algorithm>

void OrvList::AddView(const char *name, QWidget *view, int type) {
    entries.push_back({name ? name : "", view, view, type, nextSerial++});
    Iterator entry = std::prev(entries.end());
    byName[entry->name].push_back(entry);
    byView[view].push_back(entry);
}

QWidget *OrvList::GetView(const char *name) const {
    if (!name) return nullptr;
    auto it = byName.find(name);
    return it == byName.end() ? nullptr : it->second.front()->view.data();
}

long OrvList::Position(QWidget *view) const {
    auto it = byView.find(view);
    return it == byView.end() ? -1 : it->second.front()->serial;
}

void OrvList::erase(Iterator entry) {
    auto drop = [entry](auto &index, const auto &key) {
        auto it = index.find(key);
        if (it == index.end()) return;
        std::erase(it->second, entry);
        if (it->second.empty()) index.erase(it);
    };
    // Both keys are read from the entry itself, so the list node goes last. The stored address
    // still finds it after the QPointer has turned null.
    drop(byName, entry->name);
    drop(byView, entry->key);
    entries.erase(entry);
}

void OrvList::DelView(const char *name) {
    if (!name) return;
    auto it = byName.find(name);
    if (it != byName.end()) erase(it->second.front());
}

void OrvList::DelAll() {
    entries.clear();
    byName.clear();
    byView.clear();
}

void OrvList::DelTree(QWidget *view) {
    for (Iterator entry = entries.begin(); entry != entries.end();) {
        Iterator next = std::next(entry);
        QWidget *registered = entry->view;
        // isAncestorOf() is false for the view itself, hence the separate comparison.
        if (!registered || registered == view || view->isAncestorOf(registered)) erase(entry);
        entry = next;
    }
}
