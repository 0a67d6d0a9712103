// List boxes, drop boxes, tree boxes and column boxes. Lists are Qt views over
// models of our own that keep their rows in vectors: rows appended arrive in
// batches and are announced to the view once per batch (Commit), so filling a
// visible list costs little per row. A box's object name is the program's id;
// selections and invocations become event texts in its window.
#pragma once

#include <QAbstractListModel>
#include <QAbstractTableModel>
#include <QComboBox>
#include <QHeaderView>
#include <QLabel>
#include <QListView>
#include <QStandardItemModel>
#include <QTreeView>
#include <cstdint>
#include <string>
#include <vector>

// Rows of a list box. rowCount() is what the view has been told; rows
// appended after that wait for Commit(), which runs once the batch that added
// them is done, or earlier, before anything reads or changes the rows.
class OrvListModel : public QAbstractListModel {
public:
    using QAbstractListModel::QAbstractListModel;
    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role) const override;

    void Append(const QString &text);
    bool Insert(int at, const QString &text);  // false (nothing added) outside 0..Count()
    void Remove(int at);
    void RemoveText(const QString &text);
    void Clear();
    void Sort();  // case-insensitive and stable; the selection stays on its row
    int Count() const { return static_cast<int>(rows.size()); }
    const QString &At(int at) const { return rows[static_cast<size_t>(at)]; }
    void Commit();

private:
    std::vector<QString> rows;
    int committed = 0;
    bool commitPosted = false;
};

// The invocation and selection texts of list, tree and column boxes:
// id ":_Select:" n "|" and id ":_Invoke:" n "|", n counted from 1.
void SendRowEvent(QWidget *box, const char *kind, int row);

class OrvListBox : public QListView {
public:
    explicit OrvListBox(QWidget *parent);
    OrvListModel *model;
    int Selected() const;  // the selected row, or -1

protected:
    void keyPressEvent(QKeyEvent *event) override;
};

// A tree box: rows with sub-rows. Positions the program sees count every row
// in outline order, rows inside collapsed branches included; Rows() is that
// full list, rebuilt after the model changed.
class OrvTreeBox : public QTreeView {
public:
    explicit OrvTreeBox(QWidget *parent);
    QStandardItemModel *model;
    const std::vector<QStandardItem *> &Rows();
    // The position of the first row (in outline order) whose text is
    // `text`, or -1.
    int Find(const QString &text);
    int PositionOf(QStandardItem *item);  // in Rows(), or -1
    // Adding rows keeps the full list as it is, instead of building it anew.
    void AppendTop(const QString &text);
    void AppendUnder(int head, const QString &text);  // head: a position in Rows()
    void Insert(int position, const QString &text);   // before the row there, on its level
    // Expanding and collapsing by position; the program's choice is kept for
    // rows that have no sub-rows yet.
    void SetExpanded(QStandardItem *row, bool expanded);
    int Selected();  // the selected row's position, or -1

protected:
    void keyPressEvent(QKeyEvent *event) override;

private:
    static QStandardItem *newRow(const QString &text);
    void added(QStandardItem *row);
    std::vector<QStandardItem *> rows;
    std::vector<QString> texts;  // of the rows, for finding them by text
    bool stale = true;
};

// Cells and columns of a column box.
class OrvColumnModel : public QAbstractTableModel {
public:
    enum Icon : uint8_t { NoIcon = 0, FolderIcon = 1, FileIcon = 2 };
    struct Cell {
        QString text;
        Icon icon = NoIcon;
    };
    struct Column {
        QString name;
        int minimumWidth;
        int flags;
    };
    // The flags of a column, as built from its option words.
    enum Flag {
        Sortable = 0x1,
        NotMovable = 0x2,
        NotResizable = 0x4,
        LockAtBeginning = 0x8,
        LockAtEnd = 0x10,
        MergeWithRight = 0x40,
        LockWithRight = 0x80,
        PushPass = 0x200,
        HeaderTruncate = 0x400,
        Always = 0x800,
    };

    using QAbstractTableModel::QAbstractTableModel;
    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    int columnCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

    void AddColumn(const QString &name, int minimumWidth, int flags);
    int FindColumn(const QString &name) const;  // -1 when there is none
    const Column &ColumnAt(int column) const { return columns[static_cast<size_t>(column)]; }
    int AppendRow();  // an empty row; its index
    Cell *CellAt(int row, int column);
    const Cell *CellAt(int row, int column) const;
    void CellChanged(int row, int column);
    void Remove(int row);
    void Clear();
    // Sorts the rows by one column: folder icons, file icons, then texts;
    // texts that are both numbers by value, others without regard to case.
    void Sort(int column, Qt::SortOrder order);
    int Count() const { return static_cast<int>(rows.size()); }
    void Commit();

private:
    std::vector<Column> columns;
    std::vector<std::vector<Cell>> rows;
    int committed = 0;
    bool commitPosted = false;
};

// A column box: a header of named columns over rows of cells. The columns'
// flags are kept by watching the header: a column that may not move is put
// back, one that may not be resized keeps its width, none gets narrower than
// its minimum, and a click on a sortable column's header sorts by it.
class OrvColumnBox : public QTreeView {
public:
    explicit OrvColumnBox(QWidget *parent);
    OrvColumnModel *model;
    void AddColumn(const QString &name, int minimumWidth, int width, int flags);
    int Selected() const;

protected:
    void keyPressEvent(QKeyEvent *event) override;

private:
    bool fixedPlace(int column) const;
    void sectionMoved(int logical, int from, int to);
    void sectionResized(int logical, int oldSize, int newSize);
    void sortRequested(int logical, Qt::SortOrder order);
    bool adjusting = false;
    int sortColumn = -1;
    Qt::SortOrder sortOrder = Qt::AscendingOrder;
};

// A drop box: a label and, right of the divider, a pop-up menu of items and
// separators; choosing an item shows it and sends id ":" label "|".
class OrvDropBox : public QWidget {
public:
    OrvDropBox(const QString &label, QWidget *parent);
    QComboBox *combo;
    void AddItem(const QString &text);  // "--" is a separator
    void Select(int index);
    void Remove(int index);
    void Clear();

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    QLabel *label;
    int divider;
};

// The desktop's small folder and file icons.
const QIcon &FolderIcon();
const QIcon &FileIcon();
