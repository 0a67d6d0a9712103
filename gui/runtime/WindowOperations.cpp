// The window operations: opening, changing, querying and closing windows,
// and taking views down.
#include <QMenuBar>
#include <algorithm>
#include <cmath>

#include "OrvInterface.h"
#include "OrvView.h"
#include "OrvWindow.h"
#include "option_words.h"

namespace {

// Opens, changes, queries and closes the program's windows and removes views from them. LookupView
// turns an id into a view and the window around it, and nearly every operation starts there and
// leaves when it finds nothing. OpenWindow enters the window in the windows list and its root view
// in the view registry; CloseWindow and WindowClear take these entries out before deleting the
// widgets, so that no list keeps a pointer to a deleted one.
int clampColour(int value) { return std::clamp(value, 0, 255); }

// Window coordinates as Qt's int pixels, keeping absurd values harmless.
int pixels(double value) {
    // Has to come first: NaN passes through clamp unchanged, and converting it to int is
    // undefined.
    if (std::isnan(value)) return 0;
    // The bounds fit an int, and the fraction is cut towards zero: 2.7 gives 2 and -2.7 gives -2.
    return static_cast<int>(std::clamp(value, -1e6, 1e6));
}

}  // namespace

void OrvInterface::OpenWindow(const QRect &frame, const char *id, const char *title) {
    auto *window = new OrvWindow(frame, title, id, this);
    // The root view covers the window's whole area and carries the same id, so the window's id
    // finds this view.
    window->root = new OrvView(QRect(0, 0, frame.width(), frame.height()), id, window);
    RegisterView(id, window->root);
    window->SetSizeLimits(10, 3000, 10, 3000);
    windows.push_back(window);
    window->show();
    // -1 means no layout; TextEdit tests for it before using the value.
    window->layout = -1;
}

// Returns 1 when the window was closed and 0 when the id finds none.
int OrvInterface::CloseWindow(const char *id) {
    OrvWindow *window = nullptr;
    if (!LookupView(id, &window)) return 0;
    // Comes before anything is taken down, while the window still has its contents.
    SaveSnapshot(window);
    RemoveView(window->root);
    DrawClear(id, true);
    viewList.DelTree(window);
    // remove moves the kept pointers forward and erase cuts off the rest; it runs while the
    // pointer is still valid.
    windows.erase(std::remove(windows.begin(), windows.end(), window), windows.end());
    window->hide();
    delete window;
    return 1;
}

// Empties the view but leaves the view itself, which the caller deletes or keeps.
void OrvInterface::RemoveView(QWidget *view) {
    // Unregister everything inside, from any depth, then take the children down.
    const QList<QWidget *> children = view->findChildren<QWidget *>(Qt::FindDirectChildrenOnly);
    // The list was made beforehand, so deleting does not disturb the loop. It holds direct
    // children only, since each takes its own descendants along and listing those too would delete
    // them twice.
    for (QWidget *child : children) {
        viewList.DelTree(child);
        if (auto *bar = dynamic_cast<QMenuBar *>(child)) bar->hide();
        delete child;
    }
}

void OrvInterface::WindowClear(const char *id) {
    OrvWindow *window = nullptr;
    QWidget *view = LookupView(id, &window);
    if (!view) return;
    // The root view goes only with its window; deleting it here would leave window->root dangling.
    if (view == window->root || !view->parentWidget()) {
        ErrorGen("Unable to lock window");
        return;
    }
    RemoveView(view);
    DrawClear(id, true);
    viewList.DelTree(view);
    delete view;
}

void OrvInterface::WindowShow(const char *id) {
    OrvWindow *window = nullptr;
    if (!LookupView(id, &window)) return;
    // Does not call show(): it turns painting back on, and Qt then repaints what changed in the
    // meantime.
    window->setUpdatesEnabled(true);
}

void OrvInterface::WindowHide(const char *id) {
    OrvWindow *window = nullptr;
    if (!LookupView(id, &window)) return;
    // The window stays on the screen but stops repainting, its child widgets included, until
    // WindowShow.
    window->setUpdatesEnabled(false);
}

void OrvInterface::WindowSet(const char *option, const char *value, const char *id) {
    OrvWindow *window = nullptr;
    if (!LookupView(id, &window)) return;
    if (has_word(option, "Flags")) {
        // Starts from nothing, so the words given replace the earlier flags instead of adding to
        // them. Not-Movable with Not-Closable gives 1 | 2 = 3, and Reset leaves 0 whatever else is
        // named.
        int flags = 0;
        if (!has_word(value, "Reset")) {
            static const struct {
                const char *word;
                int flag;
            } words[] = {{"Not-Movable", OrvWindow::NotMovable},
                         {"Not-Closable", OrvWindow::NotClosable},
                         {"Not-Zoomable", OrvWindow::NotZoomable},
                         {"Not-Minimizable", OrvWindow::NotMinimizable},
                         {"Not-H-Resizable", OrvWindow::NotHResizable},
                         {"Not-V-Resizable", OrvWindow::NotVResizable},
                         {"Accept-First-Click", OrvWindow::AcceptFirstClick},
                         {"No-Workspace-Activation", OrvWindow::NoWorkspaceActivation}};
            for (const auto &w : words)
                if (has_word(value, w.word)) flags |= w.flag;
        }
        window->SetFlags(flags);
    } else if (has_word(option, "Look")) {
        static const struct {
            const char *word;
            OrvWindow::Look look;
        } looks[] = {{"Document", OrvWindow::Document}, {"Titled", OrvWindow::Titled},
                     {"Floating", OrvWindow::Floating}, {"Modal", OrvWindow::Modal},
                     {"Bordered", OrvWindow::Bordered}, {"No-Border", OrvWindow::NoBorder}};
        // The first match in table order wins; a value that matches none leaves the look as it
        // was, without an error.
        for (const auto &l : looks)
            if (has_word(value, l.word)) {
                window->SetLook(l.look);
                break;
            }
    } else if (has_word(option, "Feel")) {
        static const struct {
            const char *word;
            OrvWindow::Feel feel;
        } feels[] = {{"Normal", OrvWindow::Normal},
                     {"Modal-App", OrvWindow::ModalApp},
                     {"Modal-All", OrvWindow::ModalAll},
                     {"Floating-App", OrvWindow::FloatingApp},
                     {"Floating-All", OrvWindow::FloatingAll}};
        // Stops at the first match like the looks above, so a value naming several feels sets only
        // the earliest in the table.
        for (const auto &f : feels)
            if (has_word(value, f.word)) {
                window->SetFeel(f.feel);
                break;
            }
    } else if (has_word(option, "Title")) {
        window->setWindowTitle(QString::fromUtf8(value));
    } else {
        ErrorGen("Unknown option");
    }
}

void OrvInterface::WindowSet(const char *option, const char *id) {
    OrvWindow *window = nullptr;
    if (!LookupView(id, &window)) return;
    if (has_word(option, "maximize")) {
        // Works as a toggle: a second maximize brings the normal size back, and minimize below
        // does the same.
        if (window->isMaximized())
            window->showNormal();
        else
            window->showMaximized();
    } else if (has_word(option, "minimize")) {
        if (window->isMinimized())
            window->showNormal();
        else
            window->showMinimized();
    } else if (has_word(option, "deactivate")) {
        // Qt cannot hand the focus away on its own; the window gives up its focus widget.
        if (QWidget *focus = window->focusWidget()) focus->clearFocus();
    } else if (has_word(option, "activate")) {
        // raise() only changes the stacking order; asking for the keyboard focus takes the second
        // call.
        window->raise();
        window->activateWindow();
    } else {
        ErrorGen("Unknown option");
    }
}

void OrvInterface::WindowSet(const char *option, int r, int g, int b, const char *id) {
    QWidget *view = LookupView(id);
    if (!view) return;
    // Held at the nearest end, unlike the wrapping colours of the text editor: 300 becomes 255 and
    // -5 becomes 0. The opacity comes from the current drawAlpha.
    QColor colour(clampColour(r), clampColour(g), clampColour(b), std::clamp(drawAlpha, 0, 255));
    auto *orvView = dynamic_cast<OrvView *>(view);
    if (has_word(option, "BGColor")) {
        if (orvView) {
            orvView->SetViewColor(colour);
        } else {
            QPalette palette = view->palette();
            palette.setColor(view->backgroundRole(), colour);
            view->setPalette(palette);
            // Without this Qt does not paint a plain child widget's palette background.
            view->setAutoFillBackground(true);
            view->update();
        }
    } else if (has_word(option, "HighColor") || has_word(option, "LowColor")) {
        // The drawing colours belong to an OrvView's display, so other widgets are refused.
        if (!orvView) return Error(id, "VIEW");
        bool high = has_word(option, "HighColor");
        orvView->Display().AddColor(high, colour);
    } else {
        ErrorGen("Unknown option");
    }
}

void OrvInterface::WindowSet(const char *option, double x, double y, const char *id) {
    OrvWindow *window = nullptr;
    if (!LookupView(id, &window)) return;
    int minW, maxW, minH, maxH;
    // Read first because MinimumTo and MaximumTo each replace one pair and pass the other back
    // unchanged.
    window->GetSizeLimits(&minW, &maxW, &minH, &maxH);
    if (has_word(option, "ResizeTo")) {
        window->resize(pixels(x), pixels(y));
    } else if (has_word(option, "MoveTo")) {
        window->move(pixels(x), pixels(y));
    } else if (has_word(option, "MinimumTo")) {
        // From the opening limits, 200 and 100 give widths of 200 to 3000 and heights of 100 to
        // 3000.
        window->SetSizeLimits(pixels(x), maxW, pixels(y), maxH);
    } else if (has_word(option, "MaximumTo")) {
        window->SetSizeLimits(minW, pixels(x), minH, pixels(y));
    } else {
        ErrorGen("Unknown option");
    }
}

int OrvInterface::WindowGet(const char *id, const char *option) {
    OrvWindow *window = nullptr;
    if (!LookupView(id, &window)) return -1;
    int minW, maxW, minH, maxH;
    window->GetSizeLimits(&minW, &maxW, &minH, &maxH);
    // The position includes the title bar and borders, while width and height below measure the
    // inside only.
    if (has_word(option, "position-x")) return window->frameGeometry().x();
    if (has_word(option, "position-y")) return window->frameGeometry().y();
    // The limits are tested before the plain width and height, whose names they contain; the other
    // order would answer with the current size.
    if (has_word(option, "minimum-width")) return minW;
    if (has_word(option, "minimum-height")) return minH;
    if (has_word(option, "maximum-width")) return maxW;
    if (has_word(option, "maximum-height")) return maxH;
    if (has_word(option, "width")) return window->width();
    if (has_word(option, "height")) return window->height();
    // An unknown option gives -1 without an error message.
    return -1;
}
