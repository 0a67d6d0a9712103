/*
 * Shows, hides and places child widgets by an index, a bar position or scroll bar values. TabView
 * and StackView change pages in SelectTab and SelectView, which hide the old page and show the new
 * one. SplitPane's setters for bar and minimum sizes, its drag and its resizing all end in
 * place(), which clamps the bar and lays out both panes. OrvScrollView has its own place(), run on
 * scrolling, on resizing and when its target is moved from outside. Widgets are held through
 * QPointers, so a deleted one reads as null and is skipped.
 */
#include "OrvContainers.h"

#include <QFontMetricsF>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <QStyle>
#include <algorithm>
#include <cmath>

#include "OrvView.h"

// ---------------------------------------------------------------------------
// TabView

TabView::TabView(const QRect &frame, const QStringList &labels, QWidget *parent) : QWidget(parent), labels(labels) {
    setGeometry(frame);
    QFontMetricsF metrics(font());
    qreal widest = 0;
    for (const QString &label : labels) widest = std::max(widest, metrics.horizontalAdvance(label));
    // The 18 pixels are the 9 on each side by which paintEvent insets the label: a widest label of
    // 40.3 pixels gives 41 + 18 = 59.
    tabWidth = static_cast<int>(std::ceil(widest)) + 18;
    rowHeight = static_cast<int>(std::ceil(metrics.ascent())) + static_cast<int>(std::ceil(metrics.descent())) + 10;
}

// Keeps clear of the one-pixel frame that paintEvent draws: a 200 by 100 view with a row height of
// 25 gives (1, 26) and 198 by 73.
QRect TabView::GetContentArea() const {
    return QRect(1, rowHeight + 1, std::max(0, width() - 2), std::max(0, height() - rowHeight - 2));
}

QRect TabView::TabFrame(int index) const { return QRect(index * (tabWidth + 2), 0, tabWidth, rowHeight); }

void TabView::AddViews(const std::vector<OrvView *> &views) {
    for (size_t i = 0; i < views.size(); ++i) {
        pages.emplace_back(views[i]);
        views[i]->setVisible(static_cast<int>(i) == current);
    }
}

// MaxTab() counts labels, not pages, so a tab without a page can still become current; hence the
// checks against pages.size() before each access.
void TabView::SelectTab(int index) {
    if (index == current || index < 0 || index >= MaxTab()) return;
    if (current < static_cast<int>(pages.size()) && pages[current]) pages[current]->hide();
    const int old = current;
    current = index;
    if (current < static_cast<int>(pages.size()) && pages[current]) pages[current]->show();
    update(TabFrame(old));
    update(TabFrame(current));
}

void TabView::paintEvent(QPaintEvent *) {
    QPainter p(this);
    const QPalette &pal = palette();
    // The frame around the content area.
    p.setPen(pal.color(QPalette::Dark));
    p.drawRect(QRect(0, rowHeight, width() - 1, height() - rowHeight - 1));
    QFontMetricsF metrics(font());
    for (int i = 0; i < MaxTab(); ++i) {
        QRect r = TabFrame(i);
        const bool on = i == current;
        // The current tab starts two pixels higher than the others and reaches one pixel lower,
        // over the frame line at y == rowHeight, so it opens into the page. The frame must
        // therefore be drawn first.
        p.fillRect(r.adjusted(0, on ? 0 : 2, 0, on ? 1 : 0),
                   on ? pal.color(QPalette::Window).lighter(110) : pal.color(QPalette::Button).darker(105));
        p.setPen(pal.color(QPalette::Dark));
        p.drawLine(r.left(), r.bottom(), r.left(), r.top() + (on ? 0 : 2));
        p.drawLine(r.left(), r.top() + (on ? 0 : 2), r.right(), r.top() + (on ? 0 : 2));
        p.drawLine(r.right(), r.top() + (on ? 0 : 2), r.right(), r.bottom());
        p.setPen(pal.color(QPalette::WindowText));
        p.drawText(r.adjusted(9, on ? 0 : 2, -9, 0), Qt::AlignLeft | Qt::AlignVCenter, labels[i]);
    }
}

void TabView::mousePressEvent(QMouseEvent *event) {
    const QPoint at = event->position().toPoint();
    for (int i = 0; i < MaxTab(); ++i)
        if (TabFrame(i).contains(at)) {
            SelectTab(i);
            return;
        }
    QWidget::mousePressEvent(event);
}

// ---------------------------------------------------------------------------
// StackView

StackView::StackView(const QRect &frame, QWidget *parent) : QWidget(parent) { setGeometry(frame); }

void StackView::AddViews(const std::vector<OrvView *> &views) {
    for (size_t i = 0; i < views.size(); ++i) {
        pages.emplace_back(views[i]);
        views[i]->setVisible(static_cast<int>(i) == current);
    }
}

void StackView::SelectView(int index) {
    // Count() is the number of pages, so an index that passes is valid for pages[]; current
    // changes only here, so the old one is valid too.
    if (index == current || index < 0 || index >= Count()) return;
    if (pages[current]) pages[current]->hide();
    current = index;
    if (pages[current]) pages[current]->show();
}

// ---------------------------------------------------------------------------
// SplitPane

SplitPane::SplitPane(const QRect &frame, bool sideBySide, QWidget *parent) : QWidget(parent), sideBySide(sideBySide) {
    setGeometry(frame);
    setCursor(sideBySide ? Qt::SplitHCursor : Qt::SplitVCursor);
}

void SplitPane::SetPanes(QWidget *first, QWidget *second) {
    one = first;
    two = second;
    // A child without a cursor of its own shows its parent's; the arrow keeps the split cursor to
    // the bar.
    one->setCursor(Qt::ArrowCursor);
    two->setCursor(Qt::ArrowCursor);
    position = sideBySide ? one->geometry().x() + one->width() : one->geometry().y() + one->height();
    one->show();
    two->show();
}

void SplitPane::SetBarThickness(int value) {
    thickness = std::max(1, value);
    place();
}

void SplitPane::SetBarPosition(int value) {
    position = value;
    place();
}

void SplitPane::SetMinSizeOne(int size) {
    minOne = std::max(0, size);
    place();
}

void SplitPane::SetMinSizeTwo(int size) {
    minTwo = std::max(0, size);
    place();
}

QRect SplitPane::barFrame() const {
    return sideBySide ? QRect(position, 0, thickness, height()) : QRect(0, position, width(), thickness);
}

// Stores the clamped position, so a bar pushed back by a shrinking pane stays there when the pane
// grows again.
void SplitPane::place() {
    // Pane two's minimum gives way to pane one's when both cannot be had.
    position = std::min(position, extent() - thickness - minTwo);
    // Being last, this limit wins: at 200 wide, with a bar of 5 and minimums of 150 and 80, the
    // line above allows 115 at most and this one raises it to 150, leaving pane two 45.
    position = std::max(position, minOne);
    if (!one || !two) return;
    if (sideBySide) {
        one->setGeometry(0, 0, position, height());
        two->setGeometry(position + thickness, 0, std::max(0, width() - position - thickness), height());
    } else {
        one->setGeometry(0, 0, width(), position);
        two->setGeometry(0, position + thickness, width(), std::max(0, height() - position - thickness));
    }
    update();
}

void SplitPane::paintEvent(QPaintEvent *) {
    QPainter p(this);
    const QRect bar = barFrame();
    p.fillRect(bar, palette().color(QPalette::Button));
    p.setPen(palette().color(QPalette::Dark));
    if (sideBySide) {
        p.drawLine(bar.left(), 0, bar.left(), height());
        p.drawLine(bar.right(), 0, bar.right(), height());
    } else {
        p.drawLine(0, bar.top(), width(), bar.top());
        p.drawLine(0, bar.bottom(), width(), bar.bottom());
    }
}

void SplitPane::resizeEvent(QResizeEvent *) { place(); }

void SplitPane::mousePressEvent(QMouseEvent *event) {
    const QPoint at = event->position().toPoint();
    // grab keeps the bar from jumping under the mouse: taken at 103 with the bar at 100, grab is
    // 3, and a move to 150 puts the bar at 147.
    if (event->button() == Qt::LeftButton && barFrame().contains(at)) grab = (sideBySide ? at.x() : at.y()) - position;
}

void SplitPane::mouseMoveEvent(QMouseEvent *event) {
    if (grab < 0) return;
    const QPoint at = event->position().toPoint();
    SetBarPosition((sideBySide ? at.x() : at.y()) - grab);
}

void SplitPane::mouseReleaseEvent(QMouseEvent *) { grab = -1; }

// ---------------------------------------------------------------------------
// OrvScrollView

OrvScrollView::OrvScrollView(QWidget *target, bool horizontal, bool vertical, QWidget *parent)
    : QAbstractScrollArea(parent), target(target), size(target->size()), horizontal(horizontal), vertical(vertical) {
    setFrameStyle(QFrame::StyledPanel | QFrame::Sunken);
    setHorizontalScrollBarPolicy(horizontal ? Qt::ScrollBarAlwaysOn : Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(vertical ? Qt::ScrollBarAlwaysOn : Qt::ScrollBarAlwaysOff);
    for (QScrollBar *bar : {horizontalScrollBar(), verticalScrollBar()}) {
        bar->setRange(0, 0);
        bar->setSingleStep(1);
        bar->setPageStep(10);
    }
    // Around the target: its frame grown by the border and the bars.
    const QRect frame = target->geometry();
    const int border = frameWidth();
    const int extent = style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, this);
    setGeometry(frame.x(), frame.y(), frame.width() + 2 * border + (vertical ? extent : 0),
                frame.height() + 2 * border + (horizontal ? extent : 0));
    // setParent hides the widget, so it has to be shown again below.
    target->setParent(viewport());
    target->move(0, 0);
    target->show();
    target->installEventFilter(this);
}

// place() moves the target itself; without the placing flag, its own Move and Resize events would
// call it again from within.
bool OrvScrollView::eventFilter(QObject *watched, QEvent *event) {
    if (watched == target && !placing && (event->type() == QEvent::Move || event->type() == QEvent::Resize)) place();
    return QAbstractScrollArea::eventFilter(watched, event);
}

QScrollBar *OrvScrollView::Bar(bool wantVertical) const {
    if (wantVertical ? !vertical : !horizontal) return nullptr;
    return wantVertical ? verticalScrollBar() : horizontalScrollBar();
}

void OrvScrollView::place() {
    if (!target) return;
    const int h = horizontal ? horizontalScrollBar()->value() : 0;
    const int v = vertical ? verticalScrollBar()->value() : 0;
    // What the area shows of the view starts at (h, v) of the view's own
    // coordinates; the view always reaches the area's far edges.
    const QSize area = viewport()->size();
    placing = true;
    // With an area 100 wide, a target of 80 and h at 30, this gives x -30 and a width of 130, so
    // the right edge lands at 100. A negative value shifts the view but adds no size.
    target->setGeometry(-h, -v, std::max(area.width(), size.width()) + std::max(0, h),
                        std::max(area.height(), size.height()) + std::max(0, v));
    placing = false;
}

void OrvScrollView::resizeEvent(QResizeEvent *event) {
    QAbstractScrollArea::resizeEvent(event);
    place();
}

// Runs when either bar's value changes; the distances go unused because place() reads the bars'
// values anew.
void OrvScrollView::scrollContentsBy(int, int) { place(); }
