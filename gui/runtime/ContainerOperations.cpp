// The container operations: the window's layout for later widgets, tab
// views, stack views, split views and scroll bars around a view. Pages and
// panes are drawing views registered under the container's id followed by
// their number.
#include <QScrollBar>
#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "FollowLayout.h"
#include "OrvContainers.h"
#include "OrvInterface.h"
#include "OrvView.h"
#include "OrvWindow.h"
#include "option_words.h"

namespace {

// A container follows its parent's edges as the window's layout says; in
// the standard layout, all four.
int containerMode(OrvWindow *window) { return window->layout == -1 ? Follow::All : window->layout; }

// Pages named id followed by 1, 2, ...: drawing views that fill `frame` and
// follow their container's size.
std::vector<OrvView *> makePages(OrvInterface *application, const QRect &frame, const char *id, int count,
                                 QWidget *container) {
    // Pages are added in number order, so the page at index k - 1 is the one named with k: an id
    // of "tabs" and a count of 3 give tabs1, tabs2 and tabs3. A count of 0 gives an empty list.
    std::vector<OrvView *> pages;
    for (int k = 1; k <= count; ++k) {
        const std::string name = std::string(id ? id : "") + std::to_string(k);
        auto *page = new OrvView(frame, name.c_str(), container);
        Follow::Set(page, Follow::All);
        application->RegisterView(name.c_str(), page);
        pages.push_back(page);
    }
    return pages;
}

int truncated(double value) {
    // A NaN passes through std::clamp unchanged, and converting it to int is undefined, so it is
    // answered first.
    if (std::isnan(value)) return 0;
    // Clamping comes before the cast because converting a double outside int's range is undefined.
    // The cast drops the fraction towards zero: 2.9 gives 2 and -2.9 gives -2.
    return static_cast<int>(std::clamp(value, -1e9, 1e9));
}

bool startsWith(const char *p, const char *word) {
    // Both sides go through option_lower. Only the beginning of the text has to match, so "Ranges"
    // starts with "Range".
    size_t i = 0;
    while (word[i] && option_lower(p[i]) == option_lower(word[i])) ++i;
    return !word[i];
}

// Of two option words, the one found later in the text: 1 the first word,
// 0 the second, -1 neither.
int lastOf(const char *text, const char *first, const char *second) {
    // Offsets of the last match of each word, -1 while there is none; a further match overwrites
    // the one before. In "Vertical Horizontal" a becomes 0 and b becomes 9, so the second word
    // wins and the answer is 0.
    long a = -1, b = -1;
    if (text)
        for (const char *p = text; *p; ++p) {
            if (startsWith(p, first)) a = p - text;
            if (startsWith(p, second)) b = p - text;
        }
    if (a < 0 && b < 0) return -1;
    return a > b ? 1 : 0;
}

}  // namespace

// Only the window's layout value changes here. The creating operations read it when they place a
// new widget, so widgets that already exist keep the mode they were given.
void OrvInterface::SetLayout(const char *layout, const char *view) {
    OrvWindow *window = nullptr;
    if (!LookupView(view, &window)) return;
    int mode;
    if (has_word(layout, "standard")) {
        // -1 is a marker, not a set of Follow flags: containerMode turns it into Follow::All for
        // containers, and other widgets pass it through Follow::ForLayout.
        mode = -1;
    } else if (has_word(layout, "all")) {
        mode = Follow::All;
    } else if (has_word(layout, "none")) {
        mode = 0;
    } else {
        const bool left = has_word(layout, "left"), right = has_word(layout, "right");
        const bool top = has_word(layout, "top"), bottom = has_word(layout, "bottom");
        // Centring beats the edges, both edges together beat one, and left is the default.
        mode = has_word(layout, "h-center") ? Follow::HCenter
               : left && right              ? Follow::Left | Follow::Right
               : right                      ? Follow::Right
                                            : Follow::Left;
        // The vertical half is added by the same rules with top as the default, so "right" alone
        // gives Right | Top, and a text with no known word gives Left | Top.
        mode |= has_word(layout, "v-center") ? Follow::VCenter
                : top && bottom              ? Follow::Top | Follow::Bottom
                : bottom                     ? Follow::Bottom
                                             : Follow::Top;
    }
    window->layout = mode;
}

// ---------------------------------------------------------------------------
// Tab views

void OrvInterface::Tab(const QRect &frame, const char *id, const char *names, const char *view) {
    OrvWindow *window = nullptr;
    QWidget *parent = LookupView(view, &window);
    // LookupView fills in the window together with the parent, and window is used below only after
    // this test has passed.
    if (!parent) return;
    QStringList labels;
    // Empty pieces are skipped, so "One||Two" gives two labels.
    for (const QString &piece : QString::fromUtf8(names ? names : "").split('|', Qt::SkipEmptyParts)) labels << piece;
    // A tab view has at least one tab: no label at all gives one without a label.
    if (labels.isEmpty()) labels << QString();
    auto *tabs = new TabView(frame, labels, parent);
    NameWidget(tabs, id);
    // The page count is asked of the tab view itself, and the pages fill its content area, not its
    // whole frame.
    tabs->AddViews(makePages(this, tabs->GetContentArea(), id, tabs->MaxTab(), tabs));
    Follow::Set(tabs, containerMode(window));
    // In Qt a child added to a parent that is already visible stays hidden until show() is called.
    tabs->show();
}

void OrvInterface::TabSet(const char *id, int tab) {
    TabView *tabs = Find<TabView>(id, "TABVIEW");
    if (!tabs) return;
    // Tab numbers start at 1 for the caller and at 0 in SelectTab. When MaxTab() is 3, the numbers
    // 1 to 3 reach SelectTab as 0 to 2, while 0 and 4 report the error.
    if (tab < 1 || tab > tabs->MaxTab()) {
        ErrorGen("Invalid tab number");
        return;
    }
    tabs->SelectTab(tab - 1);
}

int OrvInterface::TabViewGet(const char *id) {
    TabView *tabs = Find<TabView>(id, "TABVIEW");
    return tabs ? tabs->CurrentTab() + 1 : 0;
}

// ---------------------------------------------------------------------------
// Stack views

void OrvInterface::StackViews(const QRect &frame, const char *id, int count, const char *view) {
    // Tested before the lookup, so nothing has been created when the error is reported; 999 itself
    // is accepted.
    if (count > 999) {
        ErrorGen("Too many views!");
        return;
    }
    OrvWindow *window = nullptr;
    QWidget *parent = LookupView(view, &window);
    if (!parent) return;
    auto *stack = new StackView(frame, parent);
    NameWidget(stack, id);
    // rect() starts at 0, 0 in the stack's own coordinates, which its child pages need; frame is
    // in the parent's. A negative count is taken as 0 and gives a stack without pages.
    stack->AddViews(makePages(this, stack->rect(), id, std::max(0, count), stack));
    Follow::Set(stack, containerMode(window));
    stack->show();
}

void OrvInterface::StackViews(const char *id, int page) {
    if (StackView *stack = Find<StackView>(id)) stack->SelectView(page - 1);
}

int OrvInterface::StackViewGet(const char *id) {
    StackView *stack = Find<StackView>(id);
    // Not found is -1 here, where TabViewGet answers 0.
    return stack ? stack->CurrentView() + 1 : -1;
}

// ---------------------------------------------------------------------------
// Split views

void OrvInterface::SplitView(const QRect &frame, const char *id, int vertical, int thick, const char *view) {
    OrvWindow *window = nullptr;
    QWidget *parent = LookupView(view, &window);
    if (!parent) return;
    const bool side = vertical > 0;
    const int w = frame.width(), h = frame.height();
    // Half of the side that is divided: the width for panes side by side, the height for panes one
    // above the other.
    const int half = side ? w / 2 : h / 2;
    auto *split = new SplitPane(frame, side, parent);
    // Ten pixels are kept free between the panes. Side by side in a width of 200, the first takes
    // 0 to 99 and the second starts at 110 with a width of 90. Stacked in a height of 200, the
    // first is 90 high and the second starts at 100. The std::max calls keep a tiny frame from
    // giving a negative size.
    const QRect oneFrame = side ? QRect(0, 0, half, h) : QRect(0, 0, w, std::max(0, half - 10));
    const QRect twoFrame = side ? QRect(half + 10, 0, std::max(0, w - half - 10), h) : QRect(0, half, w, h - half);
    const std::string base = id ? id : "";
    auto *one = new OrvView(oneFrame, (base + "1").c_str(), split);
    auto *two = new OrvView(twoFrame, (base + "2").c_str(), split);
    RegisterView((base + "1").c_str(), one);
    RegisterView((base + "2").c_str(), two);
    split->SetPanes(one, two);
    NameWidget(split, id);
    split->SetBarThickness(thick ? 10 : 5);
    Follow::Set(split, containerMode(window));
    split->show();
}

void OrvInterface::SplitView(const char *id, const char *option, double position) {
    // The option is tested before the id, so a wrong option is reported even when the split view
    // does not exist.
    if (!has_word(option, "Divider")) {
        ErrorGen("Unknown option");
        return;
    }
    if (SplitPane *split = Find<SplitPane>(id, "SPLITVIEW")) split->SetBarPosition(truncated(position));
}

void OrvInterface::SplitView(const char *id, const char *option, double min1, double min2) {
    if (!has_word(option, "MinimumSizes")) {
        ErrorGen("Unknown option");
        return;
    }
    if (SplitPane *split = Find<SplitPane>(id, "SPLITVIEW")) {
        split->SetMinSizeOne(truncated(min1));
        split->SetMinSizeTwo(truncated(min2));
    }
}

double OrvInterface::SplitViewGet(const char *id, const char *option) {
    if (!has_word(option, "Divider")) {
        ErrorGen("Unknown option");
        return 0;
    }
    SplitPane *split = Find<SplitPane>(id, "SPLITVIEW");
    // 0 is also the answer after either error, so the value alone does not tell a missing split
    // view from a bar at 0.
    return split ? split->GetBarPosition() : 0;
}

// ---------------------------------------------------------------------------
// Scroll bars

void OrvInterface::Scrollbar(const char *id, int bars, const char *view) {
    if (bars == 0) {
        ErrorGen("Unknown option");
        return;
    }
    // The view must sit directly in a registered view, which the scroll
    // view then holds in its place.
    QWidget *target = FindWidget(view);
    QWidget *holder = target ? target->parentWidget() : nullptr;
    // A view that is not found, has no parent, or sits in something unregistered or without a
    // window ends in the same error. The window is tested here because its layout is read below.
    if (!holder || viewList.Position(holder) < 0 || !WindowOf(holder)) {
        Error(view, "VIEW");
        return;
    }
    OrvWindow *window = WindowOf(holder);
    // 1 asks for the vertical bar, 2 for the horizontal one and 3 for both.
    const bool vertical = bars == 1 || bars == 3, horizontal = bars > 1;
    auto *scroll = new OrvScrollView(target, horizontal, vertical, holder);
    NameWidget(scroll, id);
    // The area around the view has the view's colour.
    if (auto *drawing = dynamic_cast<OrvView *>(target)) {
        QPalette colours = scroll->viewport()->palette();
        colours.setColor(QPalette::Window, drawing->ViewColor());
        colours.setColor(QPalette::Base, drawing->ViewColor());
        scroll->viewport()->setPalette(colours);
    }
    Follow::Set(scroll, Follow::ForLayout(window->layout));
    scroll->show();
}

namespace {

// The bar of the scroll view named `id`; null after reporting the error.
QScrollBar *barOf(OrvInterface *application, const char *id, int vertical) {
    auto *scroll = application->Find<OrvScrollView>(id, "SCROLLBAR");
    if (!scroll) return nullptr;
    // vertical is an answer of lastOf, 1 or 0. Callers must turn away -1 first, or it would pick
    // the horizontal bar.
    QScrollBar *bar = scroll->Bar(vertical == 1);
    if (!bar) application->ErrorGen("SCROLLBAR is not valid!");
    return bar;
}

}  // namespace

void OrvInterface::ScrollbarSet(const char *id, const char *option, double position) {
    // The whole phrase is needed here: "Vertical" without "Position" is an unknown option.
    const int vertical = lastOf(option, "Vertical Position", "Horizontal Position");
    if (vertical < 0) {
        ErrorGen("Unknown option");
        return;
    }
    // Qt keeps the value inside the bar's range, so a position past the end stops at the end.
    if (QScrollBar *bar = barOf(this, id, vertical)) bar->setValue(truncated(position));
}

void OrvInterface::ScrollbarSet(const char *id, const char *option, double a, double b) {
    const int vertical = lastOf(option, "Vertical", "Horizontal");
    // Two independent choices from one text: "Vertical Range" gives 1 and 1, "Horizontal Steps"
    // gives 0 and 0.
    const int range = lastOf(option, "Range", "Steps");
    if (vertical < 0 || range < 0) {
        ErrorGen("Unknown option");
        return;
    }
    QScrollBar *bar = barOf(this, id, vertical);
    if (!bar) return;
    if (range == 1) {
        // The maximum is never below the minimum: 50 and 20 give the range 50 to 50.
        bar->setRange(truncated(a), std::max(truncated(a), truncated(b)));
    } else {
        // A step of at least 1 keeps the bar moving: 0.5 is truncated to 0 and then raised to 1.
        bar->setSingleStep(std::max(1, truncated(a)));
        bar->setPageStep(std::max(1, truncated(b)));
    }
}

double OrvInterface::ScrollbarGet(const char *id, const char *option) {
    const int vertical = lastOf(option, "Vertical", "Horizontal");
    if (vertical < 0) {
        ErrorGen("Unknown option");
        return 0;
    }
    QScrollBar *bar = barOf(this, id, vertical);
    return bar ? bar->value() : 0;
}
