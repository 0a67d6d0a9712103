#include "gui_mirror.h"

#include <string>
#include <unordered_map>
#include <vector>

namespace {

struct Node {
    std::string name;
    unsigned cls;
    int parent;  // index of the node it sits in; -1 for a window
    bool alive;
};

std::vector<Node> nodes;
// Live nodes by name, in the order they were made: the first registered view
// of a name is the one lookups find.
std::unordered_map<std::string, std::vector<int>> by_name;
size_t dead = 0;

int first_view(const char *name) {
    if (!name) return -1;
    auto it = by_name.find(name);
    if (it == by_name.end()) return -1;
    for (int index : it->second)
        if (nodes[index].cls & wREGISTERED) return index;
    return -1;
}

bool inside(int index, int ancestor) {
    for (; index >= 0; index = nodes[index].parent)
        if (index == ancestor) return true;
    return false;
}

void remove_subtree(int top) {
    if (top < 0) return;
    for (size_t i = 0; i < nodes.size(); ++i) {
        if (!nodes[i].alive || !inside(static_cast<int>(i), top)) continue;
        nodes[i].alive = false;
        ++dead;
    }
    // Entries of dead nodes leave the name index; the storage is compacted
    // once most of it is dead.
    for (auto it = by_name.begin(); it != by_name.end();) {
        auto &list = it->second;
        std::erase_if(list, [](int index) { return !nodes[index].alive; });
        it = list.empty() ? by_name.erase(it) : std::next(it);
    }
    if (dead > 1024 && dead * 2 > nodes.size()) {
        std::vector<int> moved(nodes.size(), -1);
        std::vector<Node> kept;
        for (size_t i = 0; i < nodes.size(); ++i)
            if (nodes[i].alive) {
                moved[i] = static_cast<int>(kept.size());
                kept.push_back(nodes[i]);
            }
        for (Node &node : kept)
            if (node.parent >= 0) node.parent = moved[node.parent];
        for (auto &entry : by_name)
            for (int &index : entry.second) index = moved[index];
        nodes.swap(kept);
        dead = 0;
    }
}

}  // namespace

bool mirror_view_ok(const char *name) { return first_view(name) >= 0; }

bool mirror_view_is(const char *name, unsigned classes) {
    int index = first_view(name);
    return index >= 0 && (nodes[index].cls & classes);
}

bool mirror_widget_is(const char *id, unsigned classes) {
    if (!id) return false;
    auto it = by_name.find(id);
    if (it == by_name.end() || it->second.empty()) return false;
    for (int index : it->second)
        if (!(nodes[index].cls & classes)) return false;
    return true;
}

void mirror_add(const char *id, unsigned cls, const char *parent) {
    int where = parent ? first_view(parent) : -1;
    // A parent that is not known here means the operation failed and the
    // program is stopping; nothing to record.
    if (parent && where < 0) return;
    nodes.push_back({id ? id : "", cls, where, true});
    by_name[nodes.back().name].push_back(static_cast<int>(nodes.size() - 1));
}

void mirror_remove_view(const char *name) { remove_subtree(first_view(name)); }

void mirror_remove_window(const char *name) {
    int index = first_view(name);
    while (index >= 0 && nodes[index].parent >= 0) index = nodes[index].parent;
    remove_subtree(index);
}
