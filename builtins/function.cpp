// The dispatcher of built-in function calls and the numeric functions.
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "builtins.h"
#include "command_table.h"
#include "maths.h"
#include "substring.h"

bool is_gui_function(int kind) { return function_has(kind, fkGUI); }

namespace {

bool is_digit(unsigned char c) { return c >= '0' && c <= '9'; }

// A character after a plain decimal that scanf's "%lf" could still take as
// part of a number (and then read differently from strtod, or fail).
bool continues_number(char c) {
    switch (c) {
        case '.':
        case 'e':
        case 'E':
        case 'x':
        case 'X':
        case 'p':
        case 'P':
        case 'i':
        case 'I':
        case 'n':
        case 'N': return true;
        default: return false;
    }
}

// val: the number sscanf's "%lf" reads at the start of the text, 0 when it
// reads none. A plain decimal number (digits, a point, an exponent with
// digits) followed by anything that cannot continue one is what strtod
// reads too; every other text (hexadecimal, inf and nan, an exponent
// without digits, which scanf takes and then fails on) goes to sscanf.
double text_value(const char *text) {
    const unsigned char *p = reinterpret_cast<const unsigned char *>(text);
    while (isspace(*p)) ++p;
    const unsigned char *start = p;
    // The common case in one pass: a plain decimal no scanf would read on.
    double quick;
    const char *quick_end;
    if (plain_decimal_number(reinterpret_cast<const char *>(start), &quick, &quick_end) &&
        !continues_number(*quick_end))
        return quick;
    if (*p == '+' || *p == '-') ++p;
    bool digits = false;
    while (is_digit(*p)) ++p, digits = true;
    if (*p == '.') {
        ++p;
        while (is_digit(*p)) ++p, digits = true;
    }
    if (digits && (*p == 'e' || *p == 'E')) {
        ++p;
        if (*p == '+' || *p == '-') ++p;
        digits = is_digit(*p);
        while (is_digit(*p)) ++p;
    }
    if (continues_number(static_cast<char>(*p))) digits = false;
    if (digits) return text_to_number(reinterpret_cast<const char *>(start), nullptr);
    double value = 0;
    if (sscanf(text, "%lf", &value) != 1) value = 0;
    return value;
}

double random_fraction() { return static_cast<double>(rand()) / 2147483647.0; }

// dec(s, base): digits only, no sign and no prefix.
double other2dec(const char *text, int base) {
    static const char digits[] = "0123456789abcdef";
    if (base != 2 && base != 16) {
        errorf(ERROR, "Cannot convert base-%d numbers", base);
        return 0;
    }
    double value = 0;
    for (const char *p = text; *p; ++p) {
        unsigned char c = static_cast<unsigned char>(*p);
        if (c >= 'A' && c <= 'Z') c = c - 'A' + 'a';
        const char *found = c ? strchr(digits, c) : nullptr;
        if (!found || found - digits >= base) {
            errorf(ERROR, "Not a base-%d number: '%s'", base, text);
            return 0;
        }
        value = value * base + static_cast<double>(found - digits);
    }
    return value;
}

double instr(const char *s, const char *p) {
    if (!*p) return 0;
    const char *found = strstr(s, p);
    return found ? static_cast<double>(found - s + 1) : 0;
}

double instr3(const char *s, const char *p, long long start) {
    long long length = static_cast<long long>(strlen(s));
    if (start < 0 || start > length) return 0;
    if (start == 0) start = 1;
    if (!*p) return start;
    const char *found = strstr(s + start - 1, p);
    return found ? static_cast<double>(found - s + 1) : 0;
}

double rinstr_from(const char *s, const char *p, long long from) {
    size_t plen = strlen(p);
    for (long long pos = from; pos >= 1; --pos)
        if (strncmp(s + pos - 1, p, plen) == 0) return static_cast<double>(pos);
    return 0;
}

double rinstr3(const char *s, const char *p, long long start) {
    if (start < 1) return 0;
    long long length = static_cast<long long>(strlen(s));
    long long from = start > length ? length : start;
    return rinstr_from(s, p, from);
}

// A function of lent_arguments.cpp's list on a string variable's own text
// (the variable keeps it). The text is measured only as far as the function looks:
// left$ and mid$ need to know only whether it reaches the end of their
// span, so a slice near the start of a long text costs the slice.
void lent_function(int kind, const char *text, StackEntry **args) {
    // The length, or `bound` where the text is at least that long.
    auto length_to = [text](long long bound) {
        return bound <= 0 ? 0LL : static_cast<long long>(strnlen(text, static_cast<size_t>(bound)));
    };
    auto length = [text]() { return static_cast<long long>(strlen(text)); };
    double result = 0;
    Span span{0, 0};
    switch (kind) {
        case fLEN: result = static_cast<double>(length()); break;
        case fASC: result = static_cast<unsigned char>(text[0]); break;
        case fVAL: result = text_value(text); break;
        case fINSTR: result = instr(text, entry_text(args[1])); break;
        case fINSTR3: result = instr3(text, entry_text(args[1]), to_offset(entry_number(args[2]))); break;
        case fRINSTR: result = rinstr_from(text, entry_text(args[1]), length()); break;
        case fRINSTR3: result = rinstr3(text, entry_text(args[1]), to_offset(entry_number(args[2]))); break;
        case fLEFT: {
            double n = entry_number(args[1]);
            span = left_span(length_to(to_offset(n)), n);
            break;
        }
        case fRIGHT: span = right_span(length(), entry_number(args[1])); break;
        case fMID: {
            double n = entry_number(args[1]), m = entry_number(args[2]);
            span = mid_span(length_to(to_offset(n) + to_offset(m) - 1), n, m);
            break;
        }
        case fMID2: span = mid_rest_span(length(), entry_number(args[1])); break;
        default: break;
    }
    switch (kind) {
        case fLEFT:
        case fRIGHT:
        case fMID:
        case fMID2: push_string_n(text + span.from, static_cast<size_t>(span.count)); return;
        default: push_number(result); return;
    }
}

}  // namespace

bool pure_function(int kind) { return function_has(kind, fkPURE); }

double numeric_function(int kind, double x, double y) {
    switch (kind) {
        case fSIN: return maths::sin(x);
        case fASIN: return maths::asin(x);
        case fCOS: return maths::cos(x);
        case fACOS: return maths::acos(x);
        case fTAN: return maths::tan(x);
        case fATAN: return maths::atan(x);
        case fATAN2: return maths::atan2(x, y);
        case fEXP: return maths::exp(x);
        case fLOG: return maths::log(x);
        case fLOG2: return maths::log(x) / maths::log(y);
        case fSQRT: return maths::sqrt(x);
        case fSQR: return x * x;
        case fABS: return std::fabs(x);
        case fSIG: return x < 0 ? -1 : x > 0 ? 1 : 0;
        case fINT: return truncated(x);
        case fFRAC: return fraction_part(x);
        case fMOD: return modulo(x, y);
        // NaN on either side is the result.
        case fMIN: return (x <= y || std::isnan(x) || std::isnan(y)) ? x : y;
        case fMAX: return x > y ? x : y;
        case fAND: return saturating_int(x) & saturating_int(y);
        case fOR: return saturating_int(x) | saturating_int(y);
        case fEOR: return saturating_int(x) ^ saturating_int(y);
        default: return 0;
    }
}

int function_arg_count(int kind) { return function_traits[kind].arguments; }

void function(Command *cmd) {
    int kind = cmd->count;
    if (is_gui_function(kind)) {
        gui_function(cmd, kind);
        return;
    }
    StackEntry *args[6];
    int count = function_arg_count(kind);
    // Take the arguments straight off the stack when they are all plain
    // values; otherwise pop them one by one, which reports what is wrong.
    StackEntry *entry = stackhead;
    int taken = 0;
    for (; taken < count; ++taken) {
        entry = entry->next;
        if (!entry || (entry->type != stNUMBER && entry->type != stSTRING)) break;
        args[count - 1 - taken] = entry;
    }
    if (taken == count) {
        if (count) stackhead = args[0];
    } else {
        for (int i = count - 1; i >= 0; --i) args[i] = pop(stSTRING_OR_NUMBER);
    }
    if (cmd->aux == LEND_TEXT && count > 0)
        if (const char *text = lent_string(args[0])) {
            lent_function(kind, text, args);
            return;
        }
    // Short names for the arguments as numbers and texts.
    double x = count > 0 ? entry_number(args[0]) : 0;
    double y = count > 1 ? entry_number(args[1]) : 0;
    double result;
    switch (kind) {
        case fRAN0: result = random_fraction(); break;
        case fRAN: result = random_fraction() * x; break;
        case fSIN:
        case fASIN:
        case fCOS:
        case fACOS:
        case fTAN:
        case fATAN:
        case fATAN2:
        case fEXP:
        case fLOG:
        case fLOG2:
        case fSQRT:
        case fSQR:
        case fABS:
        case fSIG:
        case fINT:
        case fFRAC:
        case fMOD:
        case fMIN:
        case fMAX:
        case fAND:
        case fOR:
        case fEOR: result = numeric_function(kind, x, y); break;
        case fLEN: result = static_cast<double>(entry_length(args[0])); break;
        case fVAL: result = text_value(entry_text(args[0])); break;
        case fASC: result = static_cast<unsigned char>(entry_text(args[0])[0]); break;
        case fDEC: result = other2dec(entry_text(args[0]), 16); break;
        case fDEC2: result = other2dec(entry_text(args[0]), saturating_int(y)); break;
        case fINSTR: result = instr(entry_text(args[0]), entry_text(args[1])); break;
        case fINSTR3:
            result = instr3(entry_text(args[0]), entry_text(args[1]), to_offset(entry_number(args[2])));
            break;
        case fRINSTR: {
            result =
                rinstr_from(entry_text(args[0]), entry_text(args[1]), static_cast<long long>(entry_length(args[0])));
            break;
        }
        case fRINSTR3:
            result = rinstr3(entry_text(args[0]), entry_text(args[1]), to_offset(entry_number(args[2])));
            break;
        case fSYSTEM2: result = do_system2(entry_text(args[0])); break;
        case fPEEK: result = peek_number(entry_text(args[0])); break;
        case fPEEKFILE: result = peekfile(saturating_int(x)); break;
        case fTELL: result = mytell(saturating_int(x)); break;
        case fSYSTEM: push_string_owned(do_system(entry_text(args[0]))); return;
        case fPEEK2: push_string_owned(peek_string(entry_text(args[0]))); return;
        case fPEEK3: push_string_owned(peek_string2(entry_text(args[0]), entry_text(args[1]))); return;
        case fINKEY: push_string_owned(inkey(x)); return;
        case fGETCHAR:
            push_string_owned(getchars(saturating_int(x), saturating_int(y), saturating_int(entry_number(args[2])),
                                       saturating_int(entry_number(args[3]))));
            return;
        case fDATE:
        case fTIME:
        case fSTR:
        case fSTR2:
        case fSTR3:
        case fHEX:
        case fBIN:
        case fUPPER:
        case fLOWER:
        case fLTRIM:
        case fRTRIM:
        case fTRIM:
        case fCHR:
        case fLEFT:
        case fRIGHT:
        case fMID:
        case fMID2: string_function(kind, args); return;
        default: error(ERROR, "function called but not implemented"); return;
    }
    push_number(result);
}
