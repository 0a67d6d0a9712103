// String functions, concatenation, pattern matching, splitting into arrays
// and words, and the in-place change of parts of a string variable.
#include <cmath>
#include <cstdio>
#include <cstring>
#include <ctime>

#include "builtins.h"
#include "maths.h"
#include "substring.h"

namespace {

// The six ASCII blanks are compared directly, so trimming does not depend on the process locale as
// isspace would. NUL is not a blank, which lets a scan stop at the end of the text.
bool is_blank(unsigned char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r'; }

// Keeps the bytes of a span of text, in place. The short spans most slices
// take (a character, a word) are moved byte by byte, without a call.
char *keep(char *text, Span span) {
    // A span starting at 0 is already in place, so only the terminator is written, as for left$.
    if (span.from > 0) {
        if (span.count <= 16) {
            // Ascending order is needed because source and destination may overlap: the
            // destination lies below the source, so a byte is read before it is overwritten.
            for (long long i = 0; i < span.count; ++i) text[i] = text[span.from + i];
        } else {
            memmove(text, text + span.from, static_cast<size_t>(span.count));
        }
    }
    // An empty span has count 0 and leaves "". For "abcdef" and the span {2, 3}, "cde" is moved to
    // the front and the NUL goes to index 3.
    text[span.count > 0 ? span.count : 0] = '\0';
    return text;
}

// upper$ and lower$: the letters of one case among the first `length` bytes
// (or up to a NUL before them) turned into the other, without a test per
// byte that the compiler cannot turn into vector code.
void change_case(char *text, size_t length, char first, char last) {
    if (const void *nul = memchr(text, 0, length)) length = static_cast<size_t>(static_cast<const char *>(nul) - text);
    unsigned char from = static_cast<unsigned char>(first), span = static_cast<unsigned char>(last - first);
    for (size_t i = 0; i < length; ++i) {
        unsigned char c = static_cast<unsigned char>(text[i]);
        // The subtraction wraps in an unsigned byte, so one comparison checks both ends of the
        // range. With from 'a' and span 25, 'q' gives 16 and is flipped to 'Q', while 'A' gives
        // 224 and stays.
        unsigned char flip = static_cast<unsigned char>(c - from) <= span ? 0x20 : 0;
        text[i] = static_cast<char>(c ^ flip);
    }
}

// hex$ and bin$: the digits of floor(|x|), with a minus sign for x < 0.
char *dec2other(double x, int base) {
    static const char digits[] = "0123456789abcdef";
    if (std::isnan(x)) return my_strdup("nan");
    if (std::isinf(x)) return my_strdup(x < 0 ? "-inf" : "inf");
    double a = maths::floor(std::fabs(x));
    // The digits are counted first so that the block can be sized before it is filled. Starting at
    // 1 gives zero its single digit; 255 in base 16 divides once to 15, so count becomes 2.
    int count = 1;
    for (double q = a; q >= base; q = maths::floor(q / base)) ++count;
    bool negative = x < 0;
    // The two extra bytes are for the minus sign and the NUL.
    char *text = static_cast<char *>(my_malloc(static_cast<size_t>(count) + 2));
    char *p = text;
    if (negative) *p++ = '-';
    p[count] = '\0';
    // Digits come out lowest first, so the text is filled from its end: 255 in base 16 leaves 15
    // ('f') and then a = 15, which gives the second 'f'.
    for (int i = count - 1; i >= 0; --i) {
        double digit = maths::round(a - base * maths::floor(a / base));
        // Keeps the index inside the digit table should the floating-point remainder fall out of
        // range.
        if (digit < 0 || digit >= base) digit = 0;
        p[i] = digits[static_cast<int>(digit)];
        a = maths::floor(a / base);
    }
    return text;
}

// Returns a new block that the caller hands to the stack. For any kind but fDATE the result is the
// time, whose fourth field is the number of whole seconds since compilation_start.
char *date_text(int kind) {
    static const char *const days[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
    static const char *const months[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                         "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    time_t now = time(nullptr);
    struct tm local;
    localtime_r(&now, &local);
    char text[100];
    // The names are English whatever the process locale says.
    if (kind == fDATE)
        snprintf(text, sizeof text, "%d-%02d-%02d-%04d-%s-%s", local.tm_wday, local.tm_mon + 1, local.tm_mday,
                 local.tm_year + 1900, days[local.tm_wday % 7], months[local.tm_mon % 12]);
    else
        snprintf(text, sizeof text, "%02d-%02d-%02d-%d", local.tm_hour, local.tm_min, local.tm_sec,
                 static_cast<int>(difftime(now, compilation_start)));
    return my_strdup(text);
}

// One string is pushed on either path, so that the commands after it find their operand even when
// the format was bad.
void push_formatted(double x, const char *format, const char *separators) {
    if (char *text = myformat(x, format, separators)) {
        push_string_owned(text);
    } else {
        report_bad_format(format);
        push_string("");
    }
}

// Marks the bytes of a delimiter string.
void delimiter_table(const char *delimiters, bool table[256]) {
    memset(table, 0, 256 * sizeof(bool));
    // The loop ends at the NUL, so table[0] stays false. An empty delimiter string marks nothing
    // and the whole text then counts as one piece.
    for (const unsigned char *p = reinterpret_cast<const unsigned char *>(delimiters); *p; ++p) table[*p] = true;
}

// Matches s against pattern with '*' and '?'. Backtracks only to the last
// '*', which gives the same answers as trying every split, in linear steps
// per character rather than exponential time.
bool do_glob(const char *s, const char *pattern) {
    const char *star = nullptr;  // pattern position after the last '*'
    const char *resume = nullptr;
    bool debug = infolevel >= DEBUG;
    while (true) {
        if (debug) errorf(DEBUG, "globbing '%s' on '%s'", s, pattern);
        if (*pattern == '*') {
            while (*pattern == '*') ++pattern;
            // The star is first tried as matching nothing; resume remembers where its match would
            // end, so that it can be lengthened later. A newer star replaces the older one.
            star = pattern;
            resume = s;
            continue;
        }
        if (*s && (*pattern == '?' || *pattern == *s)) {
            ++s;
            ++pattern;
            continue;
        }
        if (!*pattern && !*s) return true;
        // On a mismatch the last star swallows one more byte and matching restarts behind it. For
        // "aab" and "*ab" the first try fails at the second 'a'; resume moves to it and "ab" then
        // matches. Once resume is at the end, nothing is left to swallow.
        if (star && *resume) {
            s = ++resume;
            pattern = star;
            continue;
        }
        return false;
    }
}

}  // namespace

// The kinds in the first switch build a new string and return. The others take over the first
// argument's text, edit it without growing it, and push the same block back at the end.
void string_function(int kind, StackEntry **args) {
    switch (kind) {
        case fDATE:
        case fTIME: push_string_owned(date_text(kind)); return;
        case fSTR: {
            char text[64];
            format_g(text, sizeof text, entry_number(args[0]));
            push_string(text);
            return;
        }
        case fSTR2: push_formatted(entry_number(args[0]), entry_text(args[1]), nullptr); return;
        case fSTR3: push_formatted(entry_number(args[0]), entry_text(args[1]), entry_text(args[2])); return;
        case fHEX: push_string_owned(dec2other(entry_number(args[0]), 16)); return;
        case fBIN: push_string_owned(dec2other(entry_number(args[0]), 2)); return;
        case fCHR: {
            double x = entry_number(args[0]);
            double k = maths::floor(x);
            // Written as a negation so that NaN, for which both comparisons are false, is refused
            // too. The test is on the floor: 255.9 passes as 255, while -0.5 becomes -1 and fails.
            if (!(k >= 0 && k <= 255)) {
                errorf(ERROR, "can\xb4t convert %g to character", x);
                return;
            }
            char text[2] = {static_cast<char>(static_cast<int>(k)), '\0'};
            // Character 0 gives an empty string of length 0, not a one-byte text holding a NUL.
            push_string_n(text, k > 0 ? 1 : 0);
            return;
        }
        default: break;
    }
    // The remaining kinds change their first argument's text in place.
    size_t length = entry_length(args[0]);
    char *text = take_text(args[0]);
    // Text and length must change together, because the length is passed on with the text in the
    // final push.
    auto kept = [&](Span span) {
        keep(text, span);
        length = span.count > 0 ? static_cast<size_t>(span.count) : 0;
    };
    // The span functions calculate with signed values, since a start or an end may fall below zero
    // before it is clamped.
    long long whole = static_cast<long long>(length);
    switch (kind) {
        case fUPPER: change_case(text, length, 'a', 'z'); break;
        case fLOWER: change_case(text, length, 'A', 'Z'); break;
        case fLTRIM:
        case fTRIM: {
            size_t skip = 0;
            while (text[skip] && is_blank(static_cast<unsigned char>(text[skip]))) ++skip;
            length -= skip;
            // The extra byte moves the NUL along. For trim$ of "  ab " the skip is 2 and the
            // length drops from 5 to 3; the code below then removes the last blank and leaves 2.
            memmove(text, text + skip, length + 1);
            if (kind == fLTRIM) break;
        }
            [[fallthrough]];
        case fRTRIM: {
            while (length > 0 && is_blank(static_cast<unsigned char>(text[length - 1]))) --length;
            text[length] = '\0';
            break;
        }
        case fLEFT: kept(left_span(whole, entry_number(args[1]))); break;
        // For "hello" and 3 the bytes are 2 to 4, so the span is {2, 3} and the result "llo".
        case fRIGHT: kept(right_span(whole, entry_number(args[1]))); break;
        // For "hello" with start 0 and count 3 the bytes asked for are -1 to 1; clamping the start
        // leaves {0, 2}, so the result is "he" and not three characters.
        case fMID: kept(mid_span(whole, entry_number(args[1]), entry_number(args[2]))); break;
        case fMID2: kept(mid_rest_span(whole, entry_number(args[1]))); break;
        default: break;
    }
    push_string_owned_n(text, length);
}

// The right operand was pushed last and so is popped first. The left text's block is enlarged and
// becomes the result, so that only the right text has to be copied.
void concat() {
    StackEntry *right = pop(stSTRING);
    StackEntry *left = pop(stSTRING);
    const char *tail = entry_text(right);
    size_t head_length = entry_length(left), tail_length = entry_length(right);
    char *head = take_text(left);
    // The block may move here, so head must be replaced by the returned pointer before anything is
    // written behind the old text.
    head = static_cast<char *>(my_realloc(head, head_length + tail_length + 1));
    memcpy(head + head_length, tail, tail_length + 1);
    push_string_owned_n(head, head_length + tail_length);
}

void glob(Command *) {
    StackEntry *pattern = pop(stSTRING);
    StackEntry *text = pop(stSTRING);
    push_number(do_glob(entry_text(text), entry_text(pattern)) ? 1 : 0);
}

// Operands come off in reverse order: the replacement, the count m (only pushed for fMID), the
// position n, and the reference to the variable.
void changestring(Command *cmd) {
    int kind = cmd->count;
    const char *replacement = entry_text(pop(stSTRING));
    double m = kind == fMID ? pop(stNUMBER)->value : 0;
    double n = pop(stNUMBER)->value;
    StackEntry *reference = pop(stSTRING);
    // The entry holds the variable's own text: detach it so that the stack
    // does not release it.
    char *target = static_cast<char *>(reference->data);
    reference->data = nullptr;
    if (!target || !*target) return;
    Part part;
    switch (kind) {
        case fLEFT: part = Part::left; break;
        case fRIGHT: part = Part::right; break;
        case fMID2: part = Part::mid_rest; break;
        case fMID: part = Part::mid; break;
        default: return;
    }
    // For "abcdef" with n = 2, m = 3 and "XY" the span is [1, 4) with skip 0; the replacement runs
    // out after two bytes and gives "aXYdef". With n = 0 and "XYZ" the span is [0, 2) with skip 1,
    // which gives "YZcdef".
    Overwrite span = overwrite_span(part, static_cast<long long>(strlen(target)), n, m);
    long long available = static_cast<long long>(strlen(replacement));
    for (long long i = span.start, from = span.skip; i < span.end && from < available; ++i, ++from)
        target[i] = replacement[from];
}

// The split types end a piece at each delimiter, the token types treat a run of them as one:
// "a,,b" gives three pieces, the middle one empty, or two. Pieces are stored from element 1,
// element 0 becomes "", and the number of pieces is pushed.
void token(Command *cmd) {
    bool explicit_delimiters = cmd->type == cTOKEN2 || cmd->type == cSPLIT2;
    bool split = cmd->type == cSPLIT || cmd->type == cSPLIT2;
    const char *delimiters = explicit_delimiters ? entry_text(pop(stSTRING)) : " \t";
    StackEntry *reference = pop(stSTRINGARRAYREF);
    const char *text = entry_text(pop(stSTRING));
    const char *name = static_cast<const char *>(reference->data);
    Symbol *symbol = name ? get_sym(name, syARRAY, gsFIND) : nullptr;
    Array *array = symbol ? static_cast<Array *>(symbol->pointer) : nullptr;
    // The error paths push 0 because the command has to leave a number on the stack.
    if (!array || array->kind != 's') {
        errorf(ERROR, "array '%s()' is not defined", strip(name ? name : ""));
        push_number(0);
        return;
    }
    if (array->dimensions != 1) {
        error(ERROR, "only one dimensional arrays allowed");
        push_number(0);
        return;
    }
    bool table[256];
    delimiter_table(delimiters, table);
    auto delimiter = [&table](char c) { return table[static_cast<unsigned char>(c)]; };

    // First count the pieces, then fill the new element block.
    long count = 0;
    // An empty text has no pieces, even for split, which otherwise finds one more piece than there
    // are delimiters.
    if (*text) {
        if (split) {
            count = 1;
            for (const char *p = text; *p; ++p)
                if (delimiter(*p)) ++count;
        } else {
            for (const char *p = text; *p;) {
                while (*p && delimiter(*p)) ++p;
                if (!*p) break;
                ++count;
                while (*p && !delimiter(*p)) ++p;
            }
        }
    }
    // The bound stored below is count + 1 and must fit an int.
    if (count >= INT_MAX) count = INT_MAX - 1;
    char **old = static_cast<char **>(array->elements);
    long old_count = old ? array->bounds[0] : 0;
    // The old elements' blocks take the new pieces where they fit (a loop
    // splitting lines of the same shape allocates nothing), unless the text
    // being split lies in one of them.
    bool reuse = old != nullptr;
    // Reusing blocks then would overwrite the text while it is still being scanned. Without reuse
    // the old blocks stay untouched until the scan is over.
    for (long i = 0; reuse && i < old_count; ++i)
        if (old[i] && text >= old[i] && text < old[i] + my_usable_size(old[i])) reuse = false;
    size_t table_size = sizeof(char *) * (static_cast<size_t>(count) + 1);
    char **elements;
    if (reuse && my_usable_size(old) >= table_size) {
        elements = old;
        // From here a null old means that elements is also the old table, so place looks there for
        // the previous block.
        old = nullptr;  // each slot is taken over or freed below
    } else {
        elements = static_cast<char **>(my_malloc(table_size));
    }
    // An old block ends in one of three ways: it is reused, freed here, or left in old for the
    // cleanup at the end. The usable size must exceed length to leave room for the NUL.
    auto place = [&](long i, const char *begin, size_t length) {
        char *previous = i < old_count ? (old ? old[i] : elements[i]) : nullptr;
        if (reuse && previous && my_usable_size(previous) > length) {
            memcpy(previous, begin, length);
            previous[length] = '\0';
            elements[i] = previous;
            if (old) old[i] = nullptr;
            return;
        }
        if (reuse && previous) {
            my_free(previous);
            // Clearing the slot keeps the cleanup loop from freeing the block a second time.
            if (old) old[i] = nullptr;
        }
        elements[i] = my_strndup(begin, length);
    };
    place(0, "", 0);
    long filled = 0;
    const char *p = text;
    // The count from the first pass ends the loop, so both passes must divide the text by the same
    // rules.
    while (filled < count) {
        if (!split)
            while (*p && delimiter(*p)) ++p;
        const char *begin = p;
        while (*p && !delimiter(*p)) ++p;
        place(++filled, begin, static_cast<size_t>(p - begin));
        // Steps over one delimiter but not over the NUL. Splitting "a," therefore reads its
        // second, empty piece at the terminator.
        if (*p) ++p;
    }
    if (old) {
        for (long i = 0; i < old_count; ++i) my_free(old[i]);
        my_free(old);
    } else {
        // The table was reused, so only the slots past the new last one still hold old blocks:
        // with 6 old slots and 2 pieces these are slots 3 to 5.
        for (long i = count + 1; i < old_count; ++i) my_free(elements[i]);
    }
    array->elements = elements;
    array->bounds[0] = static_cast<int>(count + 1);
    push_number(static_cast<double>(count));
}

// Removes the first piece from the variable's text and pushes it, so repeated calls use the text
// up. From "  one  two" the token form returns "one" and leaves "two"; from "a,,b" the split form
// returns "a" and leaves ",b".
void tokenalt(Command *cmd) {
    bool explicit_delimiters = cmd->type == cTOKENALT2 || cmd->type == cSPLITALT2;
    bool split = cmd->type == cSPLITALT || cmd->type == cSPLITALT2;
    const char *delimiters = explicit_delimiters ? entry_text(pop(stSTRING)) : " \t";
    StackEntry *reference = pop(stSTRING);
    char *text = static_cast<char *>(reference->data);
    reference->data = nullptr;  // the variable keeps its text
    if (!text) {
        push_string("");
        return;
    }
    bool table[256];
    delimiter_table(delimiters, table);
    auto delimiter = [&table](char c) { return table[static_cast<unsigned char>(c)]; };
    char *begin = text;
    if (!split)
        while (*begin && delimiter(*begin)) ++begin;
    char *end = begin;
    while (*end && !delimiter(*end)) ++end;
    // The word is copied before the remaining text is moved over it.
    char *word = my_strndup(begin, static_cast<size_t>(end - begin));
    char *rest = end;
    if (*rest) {
        ++rest;
        if (!split)
            while (*rest && delimiter(*rest)) ++rest;
    }
    // Source and destination overlap, hence memmove. The text can only get shorter, so the
    // variable keeps its block.
    memmove(text, rest, strlen(rest) + 1);
    push_string_owned(word);
}
