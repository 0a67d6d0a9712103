// Helpers shared by the files of the built-in functions.
#pragma once

#include <climits>
#include <cmath>
#include <cstring>

#include "arithmetic.h"
#include "maths.h"
#include "orv.h"

// The text of a popped entry; "" for an entry that holds none.
inline const char *entry_text(const StackEntry *entry) {
    return entry->type == stSTRING && entry->data ? static_cast<const char *>(entry->data) : "";
}

// Takes the text out of a popped string entry, so that the stack no longer
// owns it; entries without text give a fresh empty string.
inline char *take_text(StackEntry *entry) {
    char *text = entry->type == stSTRING ? static_cast<char *>(entry->data) : nullptr;
    entry->data = nullptr;
    return text ? text : my_strdup("");
}

// The length of a popped entry's text, measured only when its producer
// did not record it.
inline size_t entry_length(const StackEntry *entry) {
    if (entry->type != stSTRING || !entry->data) return 0;
    return entry->measured == entry->data ? entry->length : strlen(static_cast<const char *>(entry->data));
}

inline double entry_number(const StackEntry *entry) { return entry->type == stNUMBER ? entry->value : 0.0; }

// String functions (strings.cpp). `args` are the popped entries in source order.
void string_function(int kind, StackEntry **args);
// System services (system.cpp).
char *do_system(const char *command);
double do_system2(const char *command);
double peek_number(const char *key);
char *peek_string(const char *key);
char *peek_string2(const char *key, const char *name);
