/*
 * Implements list, tree, column and drop-down boxes and turns the user's actions in them into
 * event texts for SendControlEvent. List and column rows go into a vector first and reach the view
 * in batches: a timer calls Commit, and methods that insert, remove or sort call it first, so that
 * the view's row count matches the vector. The tree keeps a flat outline of its rows beside the Qt
 * model, patched by its own additions and rebuilt after other changes. The column box corrects
 * header moves, widths and sort clicks, and the flag adjusting stops those corrections from being
 * handled again.
 */
#include "OrvBoxes.h"

#include <QApplication>
#include <QFileIconProvider>
#include <QKeyEvent>
#include <QResizeEvent>
#include <QStyle>
#include <QTimer>
#include <algorithm>
#include <numeric>

#include "OrvControls.h"

namespace {

// Rows appended reach the view at most once a frame: each time the view is
// told, it lays out all its rows again, so telling it after every small
// batch would cost in proportion to the square of the rows. The first rows
// of an empty list show at once.
int commitDelay(int shown) { return shown == 0 ? 0 : 16; }

bool isReturn(QKeyEvent *event) { return event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter; }

// A box's row events: "_Select" as its selection changes, "_Invoke" on a
// double click.
template <class Box>
void sendRowEvents(Box *box) {
    // setModel gives a view a new selection model, so a box has to set its model before it calls
    // sendRowEvents; otherwise this connection would hang on the wrong object.
    QObject::connect(box->selectionModel(), &QItemSelectionModel::selectionChanged, box,
                     [box]() { SendRowEvent(box, "_Select", box->Selected()); });
    QObject::connect(box, &QAbstractItemView::doubleClicked, box,
                     [box]() { SendRowEvent(box, "_Invoke", box->Selected()); });
}

// Return or Enter invokes a box's selected row; false for any other key.
template <class Box>
bool returnInvokes(Box *box, QKeyEvent *event) {
    // A true result keeps the key from the base class. That holds with no row selected too:
    // Selected() is then -1 and SendRowEvent sends nothing.
    if (!isReturn(event)) return false;
    SendRowEvent(box, "_Invoke", box->Selected());
    return true;
}

}  // namespace

// Rows count from 0 inside and from 1 in the event: row 2 with "_Select" gives ":_Select:3|". A
// negative row means no selection, as when the selection is cleared, and sends nothing.
void SendRowEvent(QWidget *box, const char *kind, int row) {
    if (row < 0) return;
    std::string text(":");
    text += kind;
    text += ":";
    text += std::to_string(row + 1);
    text += "|";
    SendControlEvent(box, text);
}

const QIcon &FolderIcon() {
    // Built on the first call and kept, so that drawing many cells does not ask the icon provider
    // again. The style's icon stands in when the provider has none.
    static QIcon icon = []() {
        QIcon i = QFileIconProvider().icon(QAbstractFileIconProvider::Folder);
        return i.isNull() ? QApplication::style()->standardIcon(QStyle::SP_DirIcon) : i;
    }();
    return icon;
}

const QIcon &FileIcon() {
    static QIcon icon = []() {
        QIcon i = QFileIconProvider().icon(QAbstractFileIconProvider::File);
        return i.isNull() ? QApplication::style()->standardIcon(QStyle::SP_FileIcon) : i;
    }();
    return icon;
}

// ---------------------------------------------------------------------------
// List box

int OrvListModel::rowCount(const QModelIndex &parent) const { return parent.isValid() ? 0 : committed; }

// Rows past committed are withheld, because the view has not yet been told that they exist.
QVariant OrvListModel::data(const QModelIndex &index, int role) const {
    if (role != Qt::DisplayRole || !index.isValid() || index.row() >= committed) return QVariant();
    return rows[static_cast<size_t>(index.row())];
}

// The first append posts one timer and later ones ride on it. A loop that adds 1000 rows to an
// empty list posts a single 0 ms timer, which fires once the event loop runs and inserts rows 0 to
// 999 together.
void OrvListModel::Append(const QString &text) {
    rows.push_back(text);
    if (commitPosted) return;
    commitPosted = true;
    QTimer::singleShot(commitDelay(committed), this, [this]() { Commit(); });
}

// Also called directly by the methods below, while a timer may still be pending; that timer then
// finds nothing new and returns, or takes along rows appended since.
void OrvListModel::Commit() {
    commitPosted = false;
    if (Count() == committed) return;
    // The new rows are in the vector already, but rowCount answers with committed, so the view
    // sees the old count until that is raised between the begin and end calls.
    beginInsertRows(QModelIndex(), committed, Count() - 1);
    committed = Count();
    endInsertRows();
}

// Pending rows are committed first: `at` counts them too, and the one-row insertion announced here
// must be the only difference the view sees. `at` equal to Count() appends; beyond that nothing
// changes and the result is false.
bool OrvListModel::Insert(int at, const QString &text) {
    Commit();
    if (at < 0 || at > Count()) return false;
    beginInsertRows(QModelIndex(), at, at);
    rows.insert(rows.begin() + at, text);
    committed = Count();
    endInsertRows();
    return true;
}

void OrvListModel::Remove(int at) {
    Commit();
    if (at < 0 || at >= Count()) return;
    beginRemoveRows(QModelIndex(), at, at);
    rows.erase(rows.begin() + at);
    committed = Count();
    endRemoveRows();
}

// Removes every match, going backwards so that a removal does not shift rows still to be checked:
// with a, b, a it removes row 2, then row 0.
void OrvListModel::RemoveText(const QString &text) {
    Commit();
    for (int i = Count() - 1; i >= 0; --i)
        if (rows[static_cast<size_t>(i)] == text) Remove(i);
}

void OrvListModel::Clear() {
    Commit();
    if (rows.empty()) return;
    beginRemoveRows(QModelIndex(), 0, Count() - 1);
    rows.clear();
    committed = 0;
    endRemoveRows();
}

// Sorts row numbers rather than the texts, because the old positions are needed to move the
// selection along. Texts that differ only in case keep their order.
void OrvListModel::Sort() {
    Commit();
    if (rows.size() < 2) return;
    emit layoutAboutToBeChanged({}, QAbstractItemModel::VerticalSortHint);
    std::vector<int> order(rows.size());
    std::iota(order.begin(), order.end(), 0);
    std::stable_sort(order.begin(), order.end(), [this](int a, int b) {
        return rows[static_cast<size_t>(a)].compare(rows[static_cast<size_t>(b)], Qt::CaseInsensitive) < 0;
    });
    // Read after layoutAboutToBeChanged, since the selection model saves its selection as
    // persistent indexes in answer to that signal.
    const QModelIndexList before = persistentIndexList();
    std::vector<int> where(order.size());
    // Inverts the order: order[new] is the old row, where[old] the new one. Rows b, C, a give
    // order 2, 0, 1 and where 1, 2, 0, so a selected b moves from row 0 to row 1.
    for (size_t i = 0; i < order.size(); ++i) where[static_cast<size_t>(order[i])] = static_cast<int>(i);
    std::vector<QString> sorted;
    sorted.reserve(rows.size());
    for (int old : order) sorted.push_back(std::move(rows[static_cast<size_t>(old)]));
    rows.swap(sorted);
    QModelIndexList after;
    for (const QModelIndex &index : before)
        after.append(index.isValid() ? this->index(where[static_cast<size_t>(index.row())]) : index);
    // Without this the selection would stay at its old row number and point at a different text.
    changePersistentIndexList(before, after);
    emit layoutChanged({}, QAbstractItemModel::VerticalSortHint);
}

OrvListBox::OrvListBox(QWidget *parent) : QListView(parent), model(new OrvListModel(this)) {
    setModel(model);
    setUniformItemSizes(true);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    sendRowEvents(this);
}

int OrvListBox::Selected() const {
    const QModelIndexList chosen = selectionModel()->selectedIndexes();
    return chosen.isEmpty() ? -1 : chosen.first().row();
}

void OrvListBox::keyPressEvent(QKeyEvent *event) {
    if (!returnInvokes(this, event)) QListView::keyPressEvent(event);
}

// ---------------------------------------------------------------------------
// Tree box

namespace {
// The sort key of a tree row: its text folded, so that sorting ignores case.
constexpr int FOLDED = Qt::UserRole + 1;
// Set on a row that was collapsed last, by the program or the user.
constexpr int COLLAPSED = Qt::UserRole + 2;
}  // namespace

OrvTreeBox::OrvTreeBox(QWidget *parent) : QTreeView(parent), model(new QStandardItemModel(this)) {
    // Sorting compares the folded text that newRow stores, so a row made without it would have no
    // sort key.
    model->setSortRole(FOLDED);
    setModel(model);
    setHeaderHidden(true);
    setUniformRowHeights(true);
    // A double click sends "_Invoke" and should not open or close the row as well.
    setExpandsOnDoubleClick(false);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    // Any structural change makes the outline stale, including those of AppendTop, AppendUnder and
    // Insert. These patch the outline by hand and must clear the flag after the model call, not
    // before it.
    auto changed = [this]() { stale = true; };
    connect(model, &QAbstractItemModel::rowsInserted, this, changed);
    connect(model, &QAbstractItemModel::rowsRemoved, this, changed);
    connect(model, &QAbstractItemModel::rowsMoved, this, changed);
    connect(model, &QAbstractItemModel::layoutChanged, this, changed);
    connect(model, &QAbstractItemModel::modelReset, this, changed);
    // Records what the user does as well as the program. Only item data changes here, not the
    // structure, so the outline stays valid.
    connect(this, &QTreeView::collapsed, this, [this](const QModelIndex &at) { model->setData(at, true, COLLAPSED); });
    connect(this, &QTreeView::expanded, this, [this](const QModelIndex &at) { model->setData(at, false, COLLAPSED); });
    sendRowEvents(this);
}

QStandardItem *OrvTreeBox::newRow(const QString &text) {
    auto *item = new QStandardItem(text);
    item->setData(text.toCaseFolded(), FOLDED);
    item->setEditable(false);
    return item;
}

// Returns all rows in outline order, parents before their children: A with child A1, then B, gives
// A, A1, B. Positions passed to and from the tree's methods index this vector. The reference shows
// the current state only until the tree changes again.
const std::vector<QStandardItem *> &OrvTreeBox::Rows() {
    if (!stale) return rows;
    rows.clear();
    texts.clear();
    // Outline order without recursion: a deep tree must not exhaust the stack.
    std::vector<std::pair<QStandardItem *, int>> path{{model->invisibleRootItem(), 0}};
    while (!path.empty()) {
        auto &[item, next] = path.back();
        if (next >= item->rowCount()) {
            path.pop_back();
            continue;
        }
        // `next` refers into path.back(), so it must advance before emplace_back below, which may
        // move the vector's storage. It tells where to go on once this child's subtree is done.
        QStandardItem *child = item->child(next++);
        rows.push_back(child);
        texts.push_back(child->text());
        path.emplace_back(child, 0);
    }
    stale = false;
    return rows;
}

// Gives the first match in outline order, at whatever depth, or -1. Rows() comes first because it
// also refreshes texts.
int OrvTreeBox::Find(const QString &text) {
    Rows();
    for (size_t i = 0; i < texts.size(); ++i)
        if (texts[i] == text) return static_cast<int>(i);
    return -1;
}

int OrvTreeBox::PositionOf(QStandardItem *item) {
    const auto &all = Rows();
    auto it = std::find(all.begin(), all.end(), item);
    return it == all.end() ? -1 : static_cast<int>(it - all.begin());
}

// A new row is expanded, as far as it can be: once it gets sub-rows they
// show, unless the program or the user collapsed it before.
void OrvTreeBox::added(QStandardItem *row) {
    // Only a parent's first sub-row opens it; later ones leave it as the user has it. A top-level
    // row has no parent item, so nothing happens.
    QStandardItem *parent = row->parent();
    if (parent && parent->rowCount() == 1 && !parent->data(COLLAPSED).toBool()) expand(parent->index());
}

// The outline is brought up to date first, since patching a stale one would lose rows. Patching
// instead of rebuilding keeps a long run of appends from walking the whole tree each time.
void OrvTreeBox::AppendTop(const QString &text) {
    Rows();
    QStandardItem *row = newRow(text);
    model->appendRow(row);
    rows.push_back(row);
    texts.push_back(text);
    stale = false;
}

void OrvTreeBox::AppendUnder(int head, const QString &text) {
    Rows();
    // `head` must be a valid outline position; it is not checked here.
    QStandardItem *parent = rows[static_cast<size_t>(head)];
    // The new row goes after the head's last descendant.
    size_t end = static_cast<size_t>(head) + 1;
    // Descendants directly follow their head, so the first row without `parent` among its
    // ancestors ends the subtree. In A, A1, A1a, B with head 0 the scan stops at 3, and the new
    // row lands between A1a and B.
    for (; end < rows.size(); ++end) {
        bool below = false;
        for (QStandardItem *up = rows[end]->parent(); up && !below; up = up->parent()) below = up == parent;
        if (!below) break;
    }
    QStandardItem *row = newRow(text);
    parent->appendRow(row);
    rows.insert(rows.begin() + static_cast<long>(end), row);
    texts.insert(texts.begin() + static_cast<long>(end), text);
    stale = false;
    added(row);
}

// The new row becomes a sibling just before the row now at `position`, which must be 0 or more.
// With A, A1, B, where A1 is under A, position 1 puts it under A before A1; position 3 or more
// appends it at the top level.
void OrvTreeBox::Insert(int position, const QString &text) {
    Rows();
    QStandardItem *row = newRow(text);
    if (position >= static_cast<int>(rows.size())) {
        model->appendRow(row);
        rows.push_back(row);
        texts.push_back(text);
    } else {
        QStandardItem *there = rows[static_cast<size_t>(position)];
        // parent() is null for a top-level row, whose siblings hang on the invisible root.
        QStandardItem *parent = there->parent() ? there->parent() : model->invisibleRootItem();
        parent->insertRow(there->row(), row);
        rows.insert(rows.begin() + position, row);
        texts.insert(texts.begin() + position, text);
    }
    stale = false;
    added(row);
}

void OrvTreeBox::SetExpanded(QStandardItem *row, bool expanded) {
    // Written directly because collapsing a row that is not open emits no signal. The mark still
    // matters for a row without sub-rows: added() reads it when the first one arrives.
    row->setData(!expanded, COLLAPSED);
    if (expanded)
        expand(row->index());
    else
        collapse(row->index());
}

// An outline position, not the row number within the parent, so it may rebuild the outline.
int OrvTreeBox::Selected() {
    const QModelIndexList chosen = selectionModel()->selectedIndexes();
    return chosen.isEmpty() ? -1 : PositionOf(model->itemFromIndex(chosen.first()));
}

void OrvTreeBox::keyPressEvent(QKeyEvent *event) {
    if (!returnInvokes(this, event)) QTreeView::keyPressEvent(event);
}

// ---------------------------------------------------------------------------
// Column box

int OrvColumnModel::rowCount(const QModelIndex &parent) const { return parent.isValid() ? 0 : committed; }

int OrvColumnModel::columnCount(const QModelIndex &parent) const {
    return parent.isValid() ? 0 : static_cast<int>(columns.size());
}

// A row holds cells only as far as they were written, so null also means a cell not filled yet.
// Uncommitted rows can be read, as the limit is Count().
const OrvColumnModel::Cell *OrvColumnModel::CellAt(int row, int column) const {
    if (row < 0 || row >= Count() || column < 0) return nullptr;
    const auto &cells = rows[static_cast<size_t>(row)];
    return static_cast<size_t>(column) < cells.size() ? &cells[static_cast<size_t>(column)] : nullptr;
}

// The writing variant grows the row as needed: column 3 of a row with one cell resizes it to four.
// The pointer holds until the row grows again or the rows vector changes.
OrvColumnModel::Cell *OrvColumnModel::CellAt(int row, int column) {
    if (row < 0 || row >= Count() || column < 0 || column >= columnCount()) return nullptr;
    auto &cells = rows[static_cast<size_t>(row)];
    if (static_cast<size_t>(column) >= cells.size()) cells.resize(static_cast<size_t>(column) + 1);
    return &cells[static_cast<size_t>(column)];
}

QVariant OrvColumnModel::data(const QModelIndex &index, int role) const {
    if (!index.isValid() || index.row() >= committed) return QVariant();
    const Cell *cell = CellAt(index.row(), index.column());
    if (!cell) return QVariant();
    switch (role) {
        case Qt::DisplayRole: return cell->icon == NoIcon ? QVariant(cell->text) : QVariant();
        case Qt::DecorationRole:
            // Inside the class the plain name is the cell's icon kind; the leading :: reaches the
            // function that returns the icon.
            if (cell->icon == FolderIcon) return ::FolderIcon();
            if (cell->icon == FileIcon) return ::FileIcon();
            return QVariant();
        case Qt::TextAlignmentRole: return QVariant(Qt::AlignLeft | Qt::AlignVCenter);
        default: return QVariant();
    }
}

QVariant OrvColumnModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole || section < 0 || section >= columnCount())
        return QVariant();
    return columns[static_cast<size_t>(section)].name;
}

void OrvColumnModel::AddColumn(const QString &name, int minimumWidth, int flags) {
    Commit();
    beginInsertColumns(QModelIndex(), columnCount(), columnCount());
    columns.push_back({name, minimumWidth, flags});
    endInsertColumns();
}

int OrvColumnModel::FindColumn(const QString &name) const {
    for (size_t i = 0; i < columns.size(); ++i)
        if (columns[i].name == name) return static_cast<int>(i);
    return -1;
}

// The returned row number can be used with CellAt at once, before the view knows the row. Cells
// filled before the commit show together with it.
int OrvColumnModel::AppendRow() {
    rows.emplace_back();
    if (!commitPosted) {
        commitPosted = true;
        QTimer::singleShot(commitDelay(committed), this, [this]() { Commit(); });
    }
    return Count() - 1;
}

void OrvColumnModel::CellChanged(int row, int column) {
    // Rows the view has not been told of yet are drawn once they are.
    if (row >= committed) return;
    const QModelIndex at = index(row, column);
    emit dataChanged(at, at);
}

void OrvColumnModel::Commit() {
    commitPosted = false;
    if (Count() == committed) return;
    beginInsertRows(QModelIndex(), committed, Count() - 1);
    committed = Count();
    endInsertRows();
}

void OrvColumnModel::Remove(int row) {
    Commit();
    if (row < 0 || row >= Count()) return;
    beginRemoveRows(QModelIndex(), row, row);
    rows.erase(rows.begin() + row);
    committed = Count();
    endRemoveRows();
}

void OrvColumnModel::Clear() {
    Commit();
    if (rows.empty()) return;
    beginRemoveRows(QModelIndex(), 0, Count() - 1);
    rows.clear();
    committed = 0;
    endRemoveRows();
}

void OrvColumnModel::Sort(int column, Qt::SortOrder order) {
    Commit();
    if (rows.size() < 2 || column < 0 || column >= columnCount()) return;
    // Keys are worked out once per row, so numbers are not parsed again at each comparison.
    // Ascending, the cells "b", "10", empty, "9" and a folder come out as folder, 9, 10, empty, b.
    struct Key {
        int kind;  // 0 folder, 1 file, 2 number, 3 text
        double number;
        QString folded;
    };
    std::vector<Key> keys(rows.size());
    for (size_t i = 0; i < rows.size(); ++i) {
        const Cell *cell = CellAt(static_cast<int>(i), column);
        Key &key = keys[i];
        // A missing cell sorts like an empty text: after the numbers, before other texts.
        if (!cell) {
            key = {3, 0, QString()};
        } else if (cell->icon != NoIcon) {
            key = {cell->icon == FolderIcon ? 0 : 1, 0, QString()};
        } else {
            bool number = false;
            const double value = cell->text.trimmed().toDouble(&number);
            key = {number ? 2 : 3, value, number ? QString() : cell->text.toCaseFolded()};
        }
    }
    auto less = [&keys](int a, int b) {
        const Key &x = keys[static_cast<size_t>(a)], &y = keys[static_cast<size_t>(b)];
        if (x.kind != y.kind) return x.kind < y.kind;
        if (x.kind == 2) return x.number < y.number;
        return x.folded < y.folded;
    };
    std::vector<int> sorted(rows.size());
    std::iota(sorted.begin(), sorted.end(), 0);
    // Descending swaps the arguments instead of reversing the result, so rows with equal keys keep
    // their present order both ways.
    if (order == Qt::AscendingOrder)
        std::stable_sort(sorted.begin(), sorted.end(), less);
    else
        std::stable_sort(sorted.begin(), sorted.end(), [&less](int a, int b) { return less(b, a); });

    emit layoutAboutToBeChanged({}, QAbstractItemModel::VerticalSortHint);
    const QModelIndexList before = persistentIndexList();
    // As in the list model, maps old rows to new ones so that the selection follows its row; the
    // column of each index stays.
    std::vector<int> where(sorted.size());
    for (size_t i = 0; i < sorted.size(); ++i) where[static_cast<size_t>(sorted[i])] = static_cast<int>(i);
    std::vector<std::vector<Cell>> moved;
    moved.reserve(rows.size());
    for (int old : sorted) moved.push_back(std::move(rows[static_cast<size_t>(old)]));
    rows.swap(moved);
    QModelIndexList after;
    for (const QModelIndex &at : before)
        after.append(at.isValid() ? index(where[static_cast<size_t>(at.row())], at.column()) : at);
    changePersistentIndexList(before, after);
    emit layoutChanged({}, QAbstractItemModel::VerticalSortHint);
}

OrvColumnBox::OrvColumnBox(QWidget *parent) : QTreeView(parent), model(new OrvColumnModel(this)) {
    setModel(model);
    setRootIsDecorated(false);
    setItemsExpandable(false);
    setUniformRowHeights(true);
    setAllColumnsShowFocus(true);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setTextElideMode(Qt::ElideRight);
    QHeaderView *top = header();
    top->setSectionsMovable(true);
    top->setFirstSectionMovable(true);  // a tree view keeps its first column in place unless told
    top->setSectionsClickable(true);
    top->setStretchLastSection(false);
    // Lets the header go down to one pixel, leaving the real limit to the minimum width of each
    // column, which sectionResized enforces.
    top->setMinimumSectionSize(1);
    top->setSortIndicatorShown(true);
    // Starts with no column marked as sorted. It is set before the connection below, so it does
    // not reach sortRequested.
    top->setSortIndicator(-1, Qt::AscendingOrder);
    top->setFont(QApplication::font());
    connect(top, &QHeaderView::sectionMoved, this, &OrvColumnBox::sectionMoved);
    connect(top, &QHeaderView::sectionResized, this, &OrvColumnBox::sectionResized);
    connect(top, &QHeaderView::sortIndicatorChanged, this, &OrvColumnBox::sortRequested);
    // The list takes the keyboard focus when the user selects or invokes a row.
    connect(selectionModel(), &QItemSelectionModel::selectionChanged, this, [this]() {
        // sendRowEvents is not used here because the focus has to move before the event goes out.
        const int row = Selected();
        if (row < 0) return;
        if (!hasFocus() && isVisible()) setFocus(Qt::OtherFocusReason);
        SendRowEvent(this, "_Select", row);
    });
    connect(this, &QAbstractItemView::doubleClicked, this, [this]() {
        if (!hasFocus()) setFocus(Qt::MouseFocusReason);
        SendRowEvent(this, "_Invoke", Selected());
    });
}

int OrvColumnBox::Selected() const {
    const QModelIndexList chosen = selectionModel()->selectedRows();
    return chosen.isEmpty() ? -1 : chosen.first().row();
}

void OrvColumnBox::keyPressEvent(QKeyEvent *event) {
    if (!returnInvokes(this, event)) QTreeView::keyPressEvent(event);
}

// The model comes first, since the header has no section to size until the column exists. A width
// below the minimum is raised: width 0 with minimum 40 gives 40.
void OrvColumnBox::AddColumn(const QString &name, int minimumWidth, int width, int flags) {
    model->AddColumn(name, minimumWidth, flags);
    const int column = model->columnCount() - 1;
    adjusting = true;
    header()->resizeSection(column, std::max({width, minimumWidth, 1}));
    header()->setSectionResizeMode(
        column, flags & OrvColumnModel::NotResizable ? QHeaderView::Fixed : QHeaderView::Interactive);
    adjusting = false;
}

// Columns that keep their place: those that may not be moved, and those
// locked at the beginning or the end.
bool OrvColumnBox::fixedPlace(int column) const {
    return model->ColumnAt(column).flags &
           (OrvColumnModel::NotMovable | OrvColumnModel::LockAtBeginning | OrvColumnModel::LockAtEnd);
}

void OrvColumnBox::sectionMoved(int logical, int from, int to) {
    if (adjusting) return;
    // Moving a column shifts the ones between; a move that shifts (or is) a
    // column that keeps its place is undone.
    bool undo = fixedPlace(logical);
    // The header has already moved the column, so this range holds it and the ones it shifted.
    // With A, B, C and B fixed, dragging C to the front gives C, A, B; B is found, and moving 0
    // back to 2 restores the order.
    for (int visual = std::min(from, to); visual <= std::max(from, to) && !undo; ++visual) {
        const int column = header()->logicalIndex(visual);
        if (column != logical && fixedPlace(column)) undo = true;
    }
    if (!undo) return;
    // moveSection emits sectionMoved again; without the flag the undo would itself be judged and
    // undone.
    adjusting = true;
    header()->moveSection(to, from);
    adjusting = false;
}

// A column dragged below its minimum snaps back to it; the flag keeps the correction from
// re-entering.
void OrvColumnBox::sectionResized(int logical, int, int newSize) {
    if (adjusting || logical < 0 || logical >= model->columnCount()) return;
    const int minimum = model->ColumnAt(logical).minimumWidth;
    if (newSize >= minimum) return;
    adjusting = true;
    header()->resizeSection(logical, minimum);
    adjusting = false;
}

// The header has already changed its indicator when this runs. A click on a column that is not
// sortable therefore puts back the last sort column and direction, with the flag stopping the
// signal this causes.
void OrvColumnBox::sortRequested(int logical, Qt::SortOrder order) {
    if (adjusting) return;
    if (logical < 0 || logical >= model->columnCount() ||
        !(model->ColumnAt(logical).flags & OrvColumnModel::Sortable)) {
        // Not a sort key: the header keeps showing the last sort.
        adjusting = true;
        header()->setSortIndicator(sortColumn, sortOrder);
        adjusting = false;
        return;
    }
    sortColumn = logical;
    sortOrder = order;
    model->Sort(logical, order);
}

// ---------------------------------------------------------------------------
// Drop box

OrvDropBox::OrvDropBox(const QString &text, QWidget *parent)
    : QWidget(parent), combo(new QComboBox(this)), label(new QLabel(text, this)) {
    divider = label->fontMetrics().horizontalAdvance(text) + 5;
    // Focus given to the whole box goes to the part that takes keys.
    setFocusProxy(combo);
    // `activated` comes from the user's choice, not from setCurrentIndex, so Select, AddItem and
    // Remove send no event. Choosing "Red" sends ":Red|".
    connect(combo, &QComboBox::activated, this, [this](int index) {
        std::string text(":");
        text += combo->itemText(index).toUtf8().toStdString();
        text += "|";
        SendControlEvent(this, text);
    });
}

void OrvDropBox::resizeEvent(QResizeEvent *) {
    // In a box narrower than the divider the label takes the full width and the field gets none:
    // divider 60 at width 40 gives 40 and 0.
    const int d = std::min(divider, width());
    label->setGeometry(0, 0, d, height());
    combo->setGeometry(d, 0, width() - d, std::min(height(), combo->sizeHint().height()));
}

void OrvDropBox::AddItem(const QString &text) {
    // Read before the entry is added, as Qt may change it. A separator added first leaves -1, and
    // that is kept when a real item follows.
    const int before = combo->currentIndex();
    if (text == "--")
        combo->insertSeparator(combo->count());
    else
        combo->addItem(text);
    // Only the very first entry is shown by itself (and not when it is a
    // separator); Qt would show whatever came first.
    if (combo->count() == 1)
        combo->setCurrentIndex(text == "--" ? -1 : 0);
    else
        combo->setCurrentIndex(before);
}

// Separators count as entries in `index`. Out-of-range values go to the nearest end: with three
// entries, 7 selects the last and -4 the first.
void OrvDropBox::Select(int index) {
    if (combo->count() == 0) return;
    combo->setCurrentIndex(std::clamp(index, 0, combo->count() - 1));
}

void OrvDropBox::Remove(int index) {
    const int count = combo->count();
    if (count == 0) return;
    index = std::clamp(index, 0, count - 1);
    // The mark moves before its item goes: to the one before it, or from the
    // first to the second; the last item leaves the field empty.
    const int marked = combo->currentIndex();
    int mark = marked;
    if (index == marked) mark = index > 0 ? index - 1 : count > 1 ? 1 : -1;
    // Moving the mark off the item first leaves Qt no choice of its own to make when the item
    // goes.
    combo->setCurrentIndex(mark);
    combo->removeItem(index);
    // Entries after the removed one move up by one. With the mark on 3, removing 1 leaves it on 2;
    // removing a marked first entry sets the mark to 1, then 0.
    if (mark > index) mark -= 1;
    combo->setCurrentIndex(mark);
}

void OrvDropBox::Clear() {
    combo->clear();
    combo->setCurrentIndex(-1);
}
