#include "OrvList.h"

#include <cstdio>
#include <cstring>

void OrvList::AddView(const char *name, QWidget *view, int type) {
    names.emplace_back(name ? name : "");
    views.push_back(view);
    types.push_back(type);
}

int OrvList::ViewNum(const char *name) const {
    if (!name) return -1;
    for (size_t i = 0; i < names.size(); ++i)
        if (names[i] == name) return static_cast<int>(i);
    return -1;
}

QWidget *OrvList::GetView(const char *name) const {
    int i = ViewNum(name);
    return i < 0 ? nullptr : views[i];
}

int OrvList::GetType(const char *name) const {
    int i = ViewNum(name);
    return i < 0 ? 0 : types[i];
}

void OrvList::DelView(const char *name) {
    int i = ViewNum(name);
    if (i < 0) return;
    names.erase(names.begin() + i);
    views.erase(views.begin() + i);
    types.erase(types.begin() + i);
}

void OrvList::DelAll() {
    names.clear();
    views.clear();
    types.clear();
}

QWidget *OrvList::ItemAt(int index) const { return index >= 0 && index < CountItems() ? views[index] : nullptr; }

const char *OrvList::NameAt(int index) const {
    return index >= 0 && index < CountItems() ? names[index].c_str() : nullptr;
}

void OrvList::PrintOut() const {
    printf("\n");
    for (const std::string &name : names) printf("\t%s\n", name.c_str());
    printf("\n");
}

void OrvList::DelTree(QWidget *view) {
    for (size_t i = 0; i < names.size();) {
        QWidget *entry = views[i];
        if (!entry || entry == view || view->isAncestorOf(entry)) {
            names.erase(names.begin() + i);
            views.erase(views.begin() + i);
            types.erase(types.begin() + i);
        } else {
            ++i;
        }
    }
}
