// The interpreter's side of the GUI: loading the runtime module on first use
// and finding its functions.
#pragma once

#include "oi.h"

// Starts the GUI (loading the runtime module and creating the application on
// the main thread) unless it runs already. A failure is fatal.
void gui_start();
// True once the GUI runs.
bool gui_started();
// Address of a function of the runtime module, starting the GUI first.
void *gui_symbol(const char *name);
// Like gui_symbol, but null when the GUI has not been started or lacks it.
void *gui_symbol_if_loaded(const char *name);

// The `oi_` function `name`, looked up once per call site:
//   OI(oi_OpenWindow)(x1, y1, x2, y2, id, title);
#define OI(name)                                                                      \
    ([]() {                                                                           \
        static auto *function = reinterpret_cast<decltype(&name)>(gui_symbol(#name)); \
        return function;                                                              \
    }())

// Helpers of the executors (gui/bridge/graphic.cpp).
struct Command;
// The window check: false, after reporting "Got no window to draw", while no
// window is open.
bool have_window();
// Tells the runtime the command's line and library, for its error messages;
// false (and nothing told) when the run is stopping already, for example after
// an argument of the wrong type: then the operation is not to be called.
bool tell_line(Command *cmd);
// The argument on top of the value stack; valid until the next push.
const char *pop_text();
double pop_value();

// The localisation lookup: the text itself until the program switched
// localisation on, its translation after that.
const char *_L(const char *text);
extern int localize_on;
