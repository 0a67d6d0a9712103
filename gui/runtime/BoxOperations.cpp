// The box operations: creating list, drop, tree and column boxes, filling,
// changing, selecting, sorting and reading them. Positions the program gives
// and reads are counted from 1; in a tree box they count every row, those in
// collapsed branches included.
#include <QApplication>
#include <QPointer>
#include <QProxyStyle>
#include <QScrollBar>
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <limits>

#include "FollowLayout.h"
#include "OrvBoxes.h"
#include "OrvInterface.h"
#include "OrvWindow.h"
#include "option_words.h"

namespace {

// Null is taken as an empty text, so the operations below can pass their arguments on without
// testing them.
QString utf8(const char *text) { return QString::fromUtf8(text ? text : ""); }
// The result is a std::string of its own, independent of the widget the text came from, so it
// stays valid when the widget changes or goes.
std::string bytes(const QString &text) { return text.toUtf8().toStdString(); }

// The 0-based index of a 1-based position; the lowest position stays out of
// every range instead of overflowing.
int index0(int position) { return position == std::numeric_limits<int>::min() ? position : position - 1; }

// Scroll bars of lists are 14 pixels thick, whatever the style says: the
// list and its scroll bars together fill the rectangle the program gave.
class ListScrollBars : public QProxyStyle {
public:
    // Only the scroll bar thickness is replaced; every other metric comes from the base style, so
    // the bars otherwise keep its measures.
    int pixelMetric(PixelMetric metric, const QStyleOption *option, const QWidget *widget) const override {
        return metric == PM_ScrollBarExtent ? 14 : QProxyStyle::pixelMetric(metric, option, widget);
    }
};

// Scroll bars of the option: 0 none, 2 horizontal, 3 both, anything else vertical.
void scrollBars(QAbstractScrollArea *area, int option) {
    // One style object serves all boxes. A widget does not own the style set on it, so the
    // application is made its parent and deletes it. The QPointer then turns null by itself, and a
    // later call would make a new style instead of using a dangling one.
    static QPointer<QStyle> thin;
    if (!thin) {
        thin = new ListScrollBars;
        thin->setParent(qApp);
    }
    // The style is set on the two bars alone, which leaves the drawing of the box itself to its
    // usual style.
    area->verticalScrollBar()->setStyle(thin);
    area->horizontalScrollBar()->setStyle(thin);
    // Option 1 gives vertical only, 2 horizontal only, 3 both and 0 none; an unlisted value such
    // as 7 or -1 counts as vertical. A bar that is allowed still appears only when the content
    // needs it.
    const bool vertical = option != 0 && option != 2, horizontal = option == 2 || option == 3;
    area->setVerticalScrollBarPolicy(vertical ? Qt::ScrollBarAsNeeded : Qt::ScrollBarAlwaysOff);
    area->setHorizontalScrollBarPolicy(horizontal ? Qt::ScrollBarAsNeeded : Qt::ScrollBarAlwaysOff);
}

// Lists follow all their parent's edges in the standard layout: they grow
// with the window.
int listFollow(OrvWindow *window) { return window->layout == -1 ? Follow::All : window->layout; }

// The last step for all four kinds of box: it positions, registers and finally shows the widget.
// The explicit show is needed because Qt leaves a child hidden when it is created after its parent
// became visible.
void place(OrvInterface *application, QWidget *box, const QRect &frame, const char *id, int follow) {
    box->setGeometry(frame);
    application->NameWidget(box, id);
    Follow::Set(box, follow);
    box->show();
}

// The cell a column box text asks for: the folder or file icon, or the text.
void fill(OrvColumnModel::Cell *cell, const char *text, bool anyIcon) {
    // With anyIcon the words may stand apart, so "_Icon big _File" gives the file icon; without it
    // only the joined form "_icon=_file" counts and that text would be stored as it is. The folder
    // is tested first and wins when both are named.
    if (anyIcon ? has_word(text, "_icon") : has_word(text, "_icon=_folder") || has_word(text, "_icon=_file")) {
        if (has_word(text, anyIcon ? "_folder" : "_icon=_folder")) {
            *cell = {QString(), OrvColumnModel::FolderIcon};
        } else if (has_word(text, anyIcon ? "_file" : "_icon=_file")) {
            *cell = {QString(), OrvColumnModel::FileIcon};
        }
        // With anyIcon, a text holding "_icon" but neither kind of icon ends here with the cell
        // unchanged, so the old content stays.
        return;
    }
    *cell = {utf8(text), OrvColumnModel::NoIcon};
}

// Before its selected row goes, a list lets go of the selection; Qt would
// select a neighbour, where the program expects nothing selected.
void unselect(QAbstractItemView *view) { view->selectionModel()->clear(); }

}  // namespace

// ---------------------------------------------------------------------------
// Creating

void OrvInterface::CreateListBox(const QRect &frame, const char *id, int scrollbars, const char *view) {
    // LookupView delivers two things: the parent widget as its result and the window through the
    // pointer. The window is used only after the parent was found; without a parent nothing is
    // created.
    OrvWindow *window = nullptr;
    QWidget *parent = LookupView(view, &window);
    if (!parent) return;
    auto *list = new OrvListBox(parent);
    scrollBars(list, scrollbars);
    place(this, list, frame, id, listFollow(window));
}

// Built in the same order as the list box. The new tree belongs to its parent view, so Qt deletes
// it along with that view.
void OrvInterface::TreeBox1(const QRect &frame, const char *id, int scrollbars, const char *view) {
    OrvWindow *window = nullptr;
    QWidget *parent = LookupView(view, &window);
    if (!parent) return;
    auto *tree = new OrvTreeBox(parent);
    scrollBars(tree, scrollbars);
    place(this, tree, frame, id, listFollow(window));
}

void OrvInterface::FileBox(const QRect &frame, const char *id, int scrollbars, const char *view) {
    OrvWindow *window = nullptr;
    QWidget *parent = LookupView(view, &window);
    if (!parent) return;
    auto *box = new OrvColumnBox(parent);
    scrollBars(box, scrollbars);
    place(this, box, frame, id, listFollow(window));
}

// A drop box gets no scroll bar setup, and its following comes from the window's layout through
// ForLayout rather than listFollow, so it does not take the rule by which lists grow with the
// window.
void OrvInterface::CreateDropBox(const QRect &frame, const char *id, const char *label, const char *view) {
    OrvWindow *window = nullptr;
    QWidget *parent = LookupView(view, &window);
    if (!parent) return;
    auto *box = new OrvDropBox(utf8(label), parent);
    place(this, box, frame, id, Follow::ForLayout(window->layout));
}

// ---------------------------------------------------------------------------
// List box. Adding, removing one row, selecting and reading need a list box:
// any other id stops the program.

namespace {
// Reports the error and still returns null, so every caller has to test the result before using
// it.
OrvListBox *needList(OrvInterface *application, const char *id) {
    auto *list = application->Find<OrvListBox>(id);
    if (!list) application->ErrorGen("Command did not terminate");
    return list;
}
}  // namespace

void OrvInterface::ListboxAdd(const char *id, const char *text) {
    if (auto *list = needList(this, id)) list->model->Append(utf8(text));
}

// Position 1 becomes index 0, ahead of the first row. No range is checked here; positions past the
// end are left to the model's Insert.
void OrvInterface::ListboxAdd(const char *id, int position, const char *text) {
    if (auto *list = needList(this, id)) list->model->Insert(index0(position), utf8(text));
}

// An unknown id is ignored here, unlike in ListboxRemove. The selected row is recognised by its
// text, and this has to happen before the removal, while the selected index still refers to the
// old rows.
void OrvInterface::RemoveItem(const char *id, const char *text) {
    auto *list = Find<OrvListBox>(id);
    if (!list) return;
    const int selected = list->Selected();
    if (selected >= 0 && list->model->At(selected) == utf8(text)) unselect(list);
    list->model->RemoveText(utf8(text));
}

// The selection is dropped only when the removed row is the selected one; removing another row
// leaves it alone.
void OrvInterface::ListboxRemove(const char *id, int position) {
    auto *list = needList(this, id);
    if (!list) return;
    if (list->Selected() == index0(position)) unselect(list);
    list->model->Remove(index0(position));
}

void OrvInterface::ClearItems(const char *id) {
    if (auto *list = Find<OrvListBox>(id)) list->model->Clear();
}

// Commit comes first, so that the range check and the index built below both work on the model as
// it stands after it.
void OrvInterface::ListboxSelect(const char *id, int position) {
    auto *list = needList(this, id);
    if (!list) return;
    list->model->Commit();
    // A position outside the list, such as 0, clears the selection and raises no error. In an
    // empty list this holds for every position.
    if (position < 1 || position > list->model->Count()) {
        list->clearSelection();
        return;
    }
    const QModelIndex at = list->model->index(index0(position));
    // Sets the current row and the selection together, replacing any earlier selection; the scroll
    // then brings the row into sight.
    list->selectionModel()->setCurrentIndex(at, QItemSelectionModel::ClearAndSelect);
    list->scrollTo(at);
}

void OrvInterface::ListSort(const char *id) {
    if (auto *list = Find<OrvListBox>(id)) list->model->Sort();
}

// Reading is strict where selecting is lenient: a position outside 1 to the count raises an error.
// The empty return after it is still needed, as the function must give back something if ErrorGen
// returns.
std::string OrvInterface::ListboxGet(const char *id, int position) {
    auto *list = needList(this, id);
    if (!list) return std::string();
    if (position < 1 || position > list->model->Count()) {
        // The fixed words take 23 characters and the longest int 11, so with the final zero 35
        // bytes are used at most and the message is not cut.
        char message[64];
        snprintf(message, sizeof message, "Could not find item at %d", position);
        ErrorGen(message);
        return std::string();
    }
    return bytes(list->model->At(index0(position)));
}

int OrvInterface::ListboxCount(const char *id) {
    auto *list = needList(this, id);
    return list ? list->model->Count() : 0;
}

// ---------------------------------------------------------------------------
// Drop box

void OrvInterface::CreateItem(const char *id, const char *text) {
    if (auto *box = Find<OrvDropBox>(id)) box->AddItem(utf8(text));
}

void OrvInterface::DropBoxRemove(const char *id, int position) {
    if (auto *box = Find<OrvDropBox>(id)) box->Remove(index0(position));
}

void OrvInterface::DropBoxClear(const char *id) {
    if (auto *box = Find<OrvDropBox>(id)) box->Clear();
}

void OrvInterface::DropBoxSelect(const char *id, int position) {
    if (auto *box = Find<OrvDropBox>(id)) box->Select(index0(position));
}

// A position outside the range is moved to the nearest item: with three items, 9 reads the third
// and 0 the first. The test for an empty box must stay ahead of this, because std::clamp is
// undefined when its upper bound, here -1, is below the lower one.
std::string OrvInterface::DropBoxGet(const char *id, int position) {
    auto *box = Find<OrvDropBox>(id);
    if (!box || box->combo->count() == 0) return std::string();
    return bytes(box->combo->itemText(std::clamp(index0(position), 0, box->combo->count() - 1)));
}

// A missing drop box gives -1, which tells it from an empty one; the tree and column box counts
// give 0 for both.
int OrvInterface::DropBoxCount(const char *id) {
    auto *box = Find<OrvDropBox>(id);
    return box ? box->combo->count() : -1;
}

// ---------------------------------------------------------------------------
// Tree box

void OrvInterface::TreeBox2(const char *id, const char *text) {
    if (auto *tree = Find<OrvTreeBox>(id)) tree->AppendTop(utf8(text));
}

// Nothing is added when the head is not found. A value of expanded below 1 closes the head
// afterwards; any other value leaves its state as AppendUnder left it.
void OrvInterface::TreeBox3(const char *id, const char *head, const char *text, int expanded) {
    auto *tree = Find<OrvTreeBox>(id);
    if (!tree) return;
    const int at = tree->Find(utf8(head));
    if (at < 0) return;
    tree->AppendUnder(at, utf8(text));
    // The rows are fetched again after the append. The new row comes after its head in outline
    // order, so the index found earlier still names the head.
    if (expanded < 1) tree->SetExpanded(tree->Rows()[static_cast<size_t>(at)], false);
}

// The widget is looked up without a class first, so that a missing id and an id of another class
// each get their own error.
void OrvInterface::TreeBox12(const char *id, const char *text, int position) {
    QWidget *widget = FindWidget(id);
    if (!widget) return ErrorGen("Treebox not found");
    auto *tree = dynamic_cast<OrvTreeBox *>(widget);
    if (!tree) return Error(id, "TREEBOX");
    // Raising the position to 1 before subtracting keeps the index from going negative or
    // overflowing: -4 and 1 both give index 0, and 5 gives 4.
    tree->Insert(std::max(position, 1) - 1, utf8(text));
}

// The model's row count covers top-level rows only, which is enough, since each takes its whole
// branch with it.
void OrvInterface::TreeBox4(const char *id) {
    if (auto *tree = Find<OrvTreeBox>(id)) tree->model->removeRows(0, tree->model->rowCount());
}

namespace {
// Shared by the three removing operations. The row is deleted together with everything below it,
// so neither its pointer nor a row list fetched earlier may be used after this returns.
void removeRow(OrvTreeBox *tree, QStandardItem *row) {
    if (!row) return;
    const QModelIndexList chosen = tree->selectionModel()->selectedIndexes();
    if (!chosen.isEmpty()) {
        // Climbs from the selected row to the root. If the row to be removed is met on the way,
        // the selection lies in the doomed branch: removing A while its child B is selected clears
        // the selection, while one in another branch is kept.
        for (QStandardItem *up = tree->model->itemFromIndex(chosen.first()); up; up = up->parent())
            if (up == row) {
                unselect(tree);
                break;
            }
    }
    // A top-level item has no parent item in Qt; its siblings hang from the invisible root, which
    // therefore stands in as parent.
    QStandardItem *parent = row->parent() ? row->parent() : tree->model->invisibleRootItem();
    parent->removeRow(row->row());
}
}  // namespace

void OrvInterface::TreeBox5(const char *id, const char *text) {
    auto *tree = Find<OrvTreeBox>(id);
    if (!tree) return;
    const int at = tree->Find(utf8(text));
    if (at >= 0) removeRow(tree, tree->Rows()[static_cast<size_t>(at)]);
}

// The position is checked against the full row list before it is turned into an index, so 0 or a
// number past the end removes nothing.
void OrvInterface::TreeBox8(const char *id, int position) {
    auto *tree = Find<OrvTreeBox>(id);
    if (!tree) return;
    const auto &all = tree->Rows();
    if (position >= 1 && position <= static_cast<int>(all.size()))
        removeRow(tree, all[static_cast<size_t>(index0(position))]);
}

// Removes a row only if it lies somewhere below the head, at any depth; the same text elsewhere in
// the tree is not touched.
void OrvInterface::TreeBox9(const char *id, const char *head, const char *text) {
    auto *tree = Find<OrvTreeBox>(id);
    if (!tree) return;
    const int at = tree->Find(utf8(head));
    if (at < 0) return;
    const QString wanted = utf8(text);
    // The head's descendants follow it in outline order, up to the first row
    // that is not below it.
    const auto &all = tree->Rows();
    QStandardItem *parent = all[static_cast<size_t>(at)];
    // For the outline A, B under A, C under B, then top-level D, a search below A looks at B and C
    // and stops at D. For D the parent chain is empty, so it does not count as below.
    for (size_t i = static_cast<size_t>(at) + 1; i < all.size(); ++i) {
        QStandardItem *row = all[i];
        bool below = false;
        for (QStandardItem *up = row->parent(); up && !below; up = up->parent()) below = up == parent;
        if (!below) break;
        // Leaves at the first match. Going on would walk a list that still holds the deleted row.
        if (row->text() == wanted) return removeRow(tree, row);
    }
}

// A position outside the tree leaves the current selection as it is, whereas the list and column
// boxes clear theirs.
void OrvInterface::TreeBox7(const char *id, int position) {
    auto *tree = Find<OrvTreeBox>(id);
    if (!tree) return;
    const auto &all = tree->Rows();
    if (position < 1 || position > static_cast<int>(all.size())) return;
    QStandardItem *row = all[static_cast<size_t>(index0(position))];
    // A row inside a collapsed branch is shown first: its branches open.
    for (QStandardItem *up = row->parent(); up; up = up->parent()) tree->SetExpanded(up, true);
    tree->selectionModel()->setCurrentIndex(row->index(), QItemSelectionModel::ClearAndSelect);
    tree->scrollTo(row->index());
}

// The head is found by its text; if it is missing nothing happens. TreeBox11 is the counterpart
// that closes it.
void OrvInterface::TreeBox10(const char *id, const char *head) {
    auto *tree = Find<OrvTreeBox>(id);
    if (!tree) return;
    const int at = tree->Find(utf8(head));
    if (at >= 0) tree->SetExpanded(tree->Rows()[static_cast<size_t>(at)], true);
}

void OrvInterface::TreeBox11(const char *id, const char *head) {
    auto *tree = Find<OrvTreeBox>(id);
    if (!tree) return;
    const int at = tree->Find(utf8(head));
    if (at >= 0) tree->SetExpanded(tree->Rows()[static_cast<size_t>(at)], false);
}

// Sorts ascending by the first column. Children are sorted among themselves under their own
// parent, so no row changes branch, but positions read earlier may now name other rows.
void OrvInterface::TreeSort(const char *id) {
    if (auto *tree = Find<OrvTreeBox>(id)) tree->model->sort(0);
}

// A missing tree and a position out of range both give an empty text and no error, unlike
// ListboxGet.
std::string OrvInterface::TreeboxGet(const char *id, int position) {
    auto *tree = Find<OrvTreeBox>(id);
    if (!tree) return std::string();
    const auto &all = tree->Rows();
    if (position < 1 || position > static_cast<int>(all.size())) return std::string();
    return bytes(all[static_cast<size_t>(index0(position))]->text());
}

int OrvInterface::TreeboxCount(const char *id) {
    auto *tree = Find<OrvTreeBox>(id);
    return tree ? static_cast<int>(tree->Rows().size()) : 0;
}

// ---------------------------------------------------------------------------
// Column box

void OrvInterface::FileBoxAdd(const char *id, const char *name, double minimumWidth, double width,
                              const char *options) {
    auto *box = Find<OrvColumnBox>(id);
    if (!box) return;
    // Sortable works the other way round from the other flags: it is set unless the option forbids
    // it. So "not-movable not-sortable" yields Always and NotMovable, while null options yield
    // Always and Sortable.
    int flags = OrvColumnModel::Always;
    if (!has_word(options, "not-sortable")) flags |= OrvColumnModel::Sortable;
    const std::pair<const char *, int> words[] = {
        {"not-movable", OrvColumnModel::NotMovable},
        {"not-resizable", OrvColumnModel::NotResizable},
        {"lock-at-beginning", OrvColumnModel::LockAtBeginning},
        {"lock-at-end", OrvColumnModel::LockAtEnd},
        {"merge-with-right", OrvColumnModel::MergeWithRight},
        {"lock-with-right", OrvColumnModel::LockWithRight},
        {"push-pass", OrvColumnModel::PushPass},
        {"header-truncate", OrvColumnModel::HeaderTruncate},
    };
    // Every word is tested, not just the first one found, so options combine freely and in any
    // order.
    for (const auto &[word, flag] : words)
        if (has_word(options, word)) flags |= flag;
    // NaN becomes 0 and the range is limited before the cast: -5 gives 0, 120.9 gives 120 and
    // 50000 gives 10000.
    auto px = [](double v) { return v != v ? 0 : static_cast<int>(std::clamp(v, 0.0, 10000.0)); };
    box->AddColumn(utf8(name), px(minimumWidth), px(width), flags);
}

// Each call starts a new row and fills one cell of it. The column is looked up first, so an
// unknown name does not leave an empty row behind.
void OrvInterface::FileBoxAdd(const char *id, const char *column, const char *text) {
    auto *box = Find<OrvColumnBox>(id);
    if (!box) return;
    const int at = box->model->FindColumn(utf8(column));
    if (at < 0) return;
    const int row = box->model->AppendRow();
    fill(box->model->CellAt(row, at), text, false);
}

void OrvInterface::ColumnBoxAdd(const char *id, const char *column, int row, const char *text) {
    auto *box = Find<OrvColumnBox>(id);
    if (!box) return;
    const int at = box->model->FindColumn(utf8(column));
    if (at < 0) return;
    // With three rows, row 2 overwrites index 1, while 0 or 7 adds a fourth row at the end; the
    // number asked for is not kept and no gap is filled.
    const bool existing = row >= 1 && row <= box->model->Count();
    const int index = existing ? index0(row) : box->model->AppendRow();
    fill(box->model->CellAt(index, at), text, true);
    // The cell was written through a pointer, which the model cannot notice, so a change to an
    // existing row has to be reported to it.
    if (existing) box->model->CellChanged(index, at);
}

// Compares before removing, since the index of the selected row may mean another row afterwards.
void OrvInterface::ColumnBoxRemove(const char *id, int row) {
    auto *box = Find<OrvColumnBox>(id);
    if (!box) return;
    if (box->Selected() == index0(row)) unselect(box);
    box->model->Remove(index0(row));
}

void OrvInterface::FileBoxClear(const char *id) {
    if (auto *box = Find<OrvColumnBox>(id)) box->model->Clear();
}

void OrvInterface::ColumnBoxSelect(const char *id, int row) {
    auto *box = Find<OrvColumnBox>(id, "COLUMNBOX");
    if (!box) return;
    // As in the list box, Commit precedes both the range check and the index.
    box->model->Commit();
    if (row < 1 || row > box->model->Count()) {
        box->clearSelection();
        return;
    }
    const QModelIndex at = box->model->index(index0(row), 0);
    // The index names only the first column; the Rows flag widens the selection to the whole row.
    box->selectionModel()->setCurrentIndex(at, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    box->scrollTo(at);
}

void OrvInterface::ColumnBoxColor(const char *id, const char *option, int r, int g, int b) {
    auto *box = Find<OrvColumnBox>(id);
    if (!box) return;
    // Only the low eight bits of each part count: 300 becomes 44 and -1 becomes 255, so the colour
    // is always valid.
    const QColor colour(r & 0xff, g & 0xff, b & 0xff);
    QPalette palette = box->palette();
    // The two words do not contain each other, so each sets its own state, and an option holding
    // both sets both. The palette is a copy and takes effect only through setPalette.
    if (has_word(option, "selection-active")) palette.setColor(QPalette::Active, QPalette::Highlight, colour);
    if (has_word(option, "selection-inactive")) palette.setColor(QPalette::Inactive, QPalette::Highlight, colour);
    box->setPalette(palette);
    box->viewport()->update();
}

std::string OrvInterface::ColumnBoxGet(const char *id, const char *column, int row) {
    auto *box = Find<OrvColumnBox>(id);
    if (!box) return std::string();
    const int at = box->model->FindColumn(utf8(column));
    if (at < 0 || row < 1 || row > box->model->Count()) return std::string();
    // The cast picks the const version of CellAt, as reading needs no write access to the cell.
    // Its result can be null and is tested before use.
    const OrvColumnModel::Cell *cell = static_cast<const OrvColumnModel *>(box->model)->CellAt(index0(row), at);
    if (!cell) return std::string();
    // An icon cell has no text and answers with the words that ask for the icon. Matching ignores
    // case, so this answer can be passed back to either adding operation and gives the same icon.
    if (cell->icon == OrvColumnModel::FileIcon) return "_Icon=_File";
    if (cell->icon == OrvColumnModel::FolderIcon) return "_Icon=_Folder";
    // The whole text, however long: there is no buffer to cut it to.
    return bytes(cell->text);
}

int OrvInterface::ColumnBoxCount(const char *id) {
    auto *box = Find<OrvColumnBox>(id);
    return box ? box->model->Count() : 0;
}
