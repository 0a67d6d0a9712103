// The process side for unit tests, in place of gui/runtime/OrvMain.cpp: no
// GUI module is ever loaded, and the interpreter runs on the calling thread.
#include <cstdio>
#include <cstdlib>

#include "bridge.h"
#include "orv.h"

void gui_start() { error(FATAL, "the GUI is not available in unit tests"); }

bool gui_started() { return false; }

void *gui_symbol(const char *) {
    gui_start();
    return nullptr;
}

void *gui_symbol_if_loaded(const char *) { return nullptr; }

void run_interpreter(void (*body)()) {
    body();
    process_exit(exitcode);
}

void process_exit(int code) {
    fflush(nullptr);
    exit(code);
}
