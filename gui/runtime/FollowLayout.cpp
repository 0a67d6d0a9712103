#include "FollowLayout.h"

#include <QEvent>
#include <QPointer>
#include <QResizeEvent>
#include <QVariant>
#include <QWidget>
#include <vector>

namespace {

// One per container: the children that follow it, each with its geometry
// and the container's size when it last set that geometry itself.
class Follower : public QObject {
public:
    explicit Follower(QWidget *parent) : QObject(parent), parent(parent) { parent->installEventFilter(this); }

    struct Entry {
        QPointer<QWidget> widget;
        int mode;
        QRect start;  // the widget's geometry when the parent had size `base`
        QSize base;
    };

    Entry *find(QWidget *widget) {
        for (Entry &entry : entries)
            if (entry.widget == widget) return &entry;
        return nullptr;
    }

    // `fresh`: a widget just made, not yet among the entries.
    void add(QWidget *widget, int mode, bool fresh) {
        Entry *entry = fresh ? nullptr : find(widget);
        if (!entry) {
            entries.push_back({widget, mode, {}, {}});
            entry = &entries.back();
        }
        entry->mode = mode;
        entry->start = widget->geometry();
        entry->base = parent->size();
    }

    bool eventFilter(QObject *watched, QEvent *event) override {
        if (watched == parent && event->type() == QEvent::Resize) apply();
        return false;
    }

private:
    void apply() {
        const QSize size = parent->size();
        std::erase_if(entries, [](const Entry &entry) { return entry.widget.isNull(); });
        for (Entry &entry : entries) {
            // Computed from the starting geometry each time, so that growing
            // and shrinking back returns every widget to where it was.
            const int dw = size.width() - entry.base.width();
            const int dh = size.height() - entry.base.height();
            QRect r = entry.start;
            if ((entry.mode & Follow::Left) && (entry.mode & Follow::Right))
                r.setWidth(std::max(0, r.width() + dw));
            else if (entry.mode & Follow::Right)
                r.moveLeft(r.left() + dw);
            else if (entry.mode & Follow::HCenter)
                r.moveLeft(r.left() + dw / 2);
            if ((entry.mode & Follow::Top) && (entry.mode & Follow::Bottom))
                r.setHeight(std::max(0, r.height() + dh));
            else if (entry.mode & Follow::Bottom)
                r.moveTop(r.top() + dh);
            else if (entry.mode & Follow::VCenter)
                r.moveTop(r.top() + dh / 2);
            if (entry.widget->geometry() != r) entry.widget->setGeometry(r);
        }
    }

    QWidget *parent;
    std::vector<Entry> entries;
};

Follower *followerOf(QWidget *parent, bool make) {
    QVariant stored = parent->property("orvFollower");
    if (stored.isValid()) return static_cast<Follower *>(stored.value<QObject *>());
    if (!make) return nullptr;
    auto *follower = new Follower(parent);
    parent->setProperty("orvFollower", QVariant::fromValue<QObject *>(follower));
    return follower;
}

bool stays(int mode) { return (mode & ~(Follow::Left | Follow::Top)) == 0; }

}  // namespace

namespace Follow {

void Set(QWidget *widget, int mode) {
    QWidget *parent = widget->parentWidget();
    if (!parent) return;
    Follower *follower = followerOf(parent, !stays(mode));
    if (follower) follower->add(widget, mode, true);
}

void Rebase(QWidget *widget) {
    QWidget *parent = widget->parentWidget();
    if (!parent) return;
    if (Follower *follower = followerOf(parent, false))
        if (Follower::Entry *entry = follower->find(widget)) follower->add(widget, entry->mode, false);
}

}  // namespace Follow
