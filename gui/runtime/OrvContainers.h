// Containers that arrange a window's views: a tab view (one page shown
// behind a row of tabs), a stack view (one page shown, no tabs), a split
// pane (two panes beside or above each other, divided by a bar the user
// drags) and a scroll view (scroll bars around an existing view).
#pragma once

#include <QAbstractScrollArea>
#include <QPointer>
#include <QStringList>
#include <QWidget>
#include <vector>

class OrvView;

class TabView : public QWidget {
public:
    TabView(const QRect &frame, const QStringList &labels, QWidget *parent);

    // Where the pages go: inside the frame, below the row of tabs.
    QRect GetContentArea() const;
    // Every page but the current one is hidden.
    void AddViews(const std::vector<OrvView *> &pages);
    // Ignored for the current tab and for an index out of range.
    void SelectTab(int index);
    int CurrentTab() const { return current; }
    int MaxTab() const { return static_cast<int>(labels.size()); }
    // The rectangle of tab `index` in the row.
    QRect TabFrame(int index) const;

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;

private:
    QStringList labels;
    std::vector<QPointer<QWidget>> pages;
    int current = 0;
    int tabWidth = 18;
    int rowHeight = 10;
};

class StackView : public QWidget {
public:
    StackView(const QRect &frame, QWidget *parent);
    void AddViews(const std::vector<OrvView *> &pages);
    void SelectView(int index);
    int CurrentView() const { return current; }
    int Count() const { return static_cast<int>(pages.size()); }

private:
    std::vector<QPointer<QWidget>> pages;
    int current = 0;
};

class SplitPane : public QWidget {
public:
    // `sideBySide`: pane one on the left; else on top.
    SplitPane(const QRect &frame, bool sideBySide, QWidget *parent);
    // The two panes, children of the split pane; the bar starts where pane one ends.
    void SetPanes(QWidget *one, QWidget *two);
    void SetBarThickness(int thickness);
    void SetBarPosition(int position);
    int GetBarPosition() const { return position; }
    void SetMinSizeOne(int size);
    void SetMinSizeTwo(int size);
    bool SideBySide() const { return sideBySide; }

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    int extent() const { return sideBySide ? width() : height(); }
    // The bar within the minimum sizes (pane one's first), then the panes placed.
    void place();
    QRect barFrame() const;

    QPointer<QWidget> one, two;
    bool sideBySide;
    int thickness = 5;
    int position = 0;
    int minOne = 0, minTwo = 0;
    int grab = -1;  // where in the bar the mouse took it, while dragging
};

// Scroll bars around a view. The bars' values move the view's origin: the
// view is shifted by them inside the area, and grows by them so that it
// still fills the area.
class OrvScrollView : public QAbstractScrollArea {
public:
    OrvScrollView(QWidget *target, bool horizontal, bool vertical, QWidget *parent);
    QScrollBar *Bar(bool vertical) const;
    QWidget *Target() const { return target; }

protected:
    void resizeEvent(QResizeEvent *event) override;
    void scrollContentsBy(int dx, int dy) override;
    // The view is placed by the scroll view alone: whatever moves it (its
    // former parent's resizing, say) is undone.
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void place();
    bool placing = false;
    QPointer<QWidget> target;
    QSize size;  // the target's own size
    bool horizontal, vertical;
};
