// The interpreter side's copy of the GUI registry: the views and widgets the
// program has named, with their classes and where they sit, updated in
// program order as the operations are issued. Operations that return nothing
// are queued for the GUI thread; this copy tells in advance whether one of
// them will find what it names. When it cannot be sure, the executor waits
// for the operation to be done, so that a naming error stops the program at
// its own line before any later statement has an effect.
#pragma once

#include "gui_classes.h"

// A registered view (window root, view, box view, ...) under this name exists.
bool mirror_view_ok(const char *name);
// ... and the first one registered under the name has one of the classes.
bool mirror_view_is(const char *name, unsigned classes);
// Every widget named `id` is of one of the classes, and there is at least one.
bool mirror_widget_is(const char *id, unsigned classes);
// A widget of class `cls` was made under the registered view `parent` (a null
// parent: a new window).
void mirror_add(const char *id, unsigned cls, const char *parent);
// The first registered view named `name` and everything inside it are gone.
void mirror_remove_view(const char *name);
// The window holding the first registered view named `name` is gone.
void mirror_remove_window(const char *name);
