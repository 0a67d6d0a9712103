// Option words: found anywhere in the argument, in any mix of case. Both sides
// use the same matcher: the runtime to act on an option, the interpreter side
// to know in advance that an operation will not fail on its option.
#pragma once

#include <cstddef>
#include <initializer_list>

// Only ASCII letters fold: the C library's folding follows the locale (a
// Turkish one does not fold "I" to "i").
inline char option_lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

inline bool has_word(const char *text, const char *word) {
    if (!text) return false;
    for (const char *p = text; *p; ++p) {
        size_t i = 0;
        while (word[i] && option_lower(p[i]) == option_lower(word[i])) ++i;
        if (!word[i]) return true;
    }
    return false;
}

// True when `text` contains any of the words.
inline bool has_any_word(const char *text, std::initializer_list<const char *> words) {
    for (const char *word : words)
        if (has_word(text, word)) return true;
    return false;
}

// The first of `words` that `text` contains, or -1: for option tables where
// the first listed word decides.
inline int first_word(const char *text, std::initializer_list<const char *> words) {
    int index = 0;
    for (const char *word : words) {
        if (has_word(text, word)) return index;
        ++index;
    }
    return -1;
}
