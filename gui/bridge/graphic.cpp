// Executors of the GUI statements and the bridge queries of the GUI
// functions. Most are made from the rows of gui_operations.def; the few that
// keep the bridge's own state (the window count, the copy of the registry
// beyond what a row says) are written out below.
#include <cmath>

#include "command_table.h"
#include "executors.h"

int winopened = 0;
int localize_on = 0;

bool have_window() {
    if (winopened) return true;
    error(ERROR, "Got no window to draw");
    return false;
}

bool tell_line(Command *cmd) {
    sync_output();
    // An argument of the wrong type has already stopped the run.
    if (endreason != erNONE) return false;
    OI(oi_SetCurrentLineNumber)(cmd->line, cmd->library && cmd->library->name ? cmd->library->name : "main");
    return true;
}

const char *pop_text() { return static_cast<const char *>(pop(stSTRING)->data); }
double pop_value() { return pop(stNUMBER)->value; }

void gui_sync() {
    if (gui_started()) OI(oi_Flush)();
}

// ---------------------------------------------------------------------------
// What rows check of their own arguments before they are queued.

template <>
struct Precheck<cWINSET1> {  // option, value, id
    static bool ok(const char *option, const char *, const char *) {
        return first_word(option, {"Flags", "Look", "Feel", "Title"}) >= 0;
    }
};
template <>
struct Precheck<cWINSET2> {  // option, r, g, b, id
    static bool ok(const char *option, int, int, int, const char *id) {
        if (has_word(option, "BGColor")) return true;
        return has_any_word(option, {"HighColor", "LowColor"}) && mirror_view_is(id, wDRAWING);
    }
};
template <>
struct Precheck<cWINSET3> {  // option, x, y, id
    static bool ok(const char *option, double, double, const char *) {
        return first_word(option, {"ResizeTo", "MoveTo", "MinimumTo", "MaximumTo"}) >= 0;
    }
};
template <>
struct Precheck<cWINSET4> {  // option, id
    static bool ok(const char *option, const char *) {
        return first_word(option, {"maximize", "minimize", "deactivate", "activate"}) >= 0;
    }
};

template <>
struct Precheck<cOPTION1> {  // id, option, text
    static bool ok(const char *, const char *option, const char *) { return has_word(option, "label"); }
};
template <>
struct Precheck<cOPTION4> {  // id, option
    static bool ok(const char *, const char *option) { return has_word(option, "auto-resize"); }
};
template <>
struct Precheck<cOPTION5> {  // id, option, value
    static bool ok(const char *, const char *option, int) { return has_any_word(option, {"enabled", "focus"}); }
};

namespace {

#define GUI_STATEMENT(KIND, NAME, METHOD, RESULT, NONE, CHECK, CLASS, ...) \
    ORV_EXECUTOR_##CHECK(KIND, NAME, CLASS, __VA_ARGS__)
#define GUI_QUERY(KIND, NAME, METHOD, RESULT, NONE, CHECK, CLASS, ...) ORV_QUERY(KIND, NAME, RESULT, CHECK, __VA_ARGS__)
#include "gui_operations.def"
#undef GUI_STATEMENT
#undef GUI_QUERY

// ---------------------------------------------------------------------------
// Executors written out

void openwin(Command *cmd) {
    const char *title = pop_text();
    const char *id = pop_text();
    double y2 = pop_value(), x2 = pop_value(), y1 = pop_value(), x1 = pop_value();
    if (!tell_line(cmd)) return;
    OI(oi_OpenWindow)(x1, y1, x2, y2, id, _L(title));
    mirror_add(id, wWINDOW, nullptr);
    ++winopened;
}

void closewin(Command *cmd) {
    const char *id = pop_text();
    if (!tell_line(cmd)) return;
    if (OI(oi_CloseWindow)(id) == 1) {
        mirror_remove_window(id);
        --winopened;
    }
}

// window set id$, option$, ...: the id comes first in the source, last in the call.
void winset1(Command *cmd) {  // window set id$, option$, value$
    if (!have_window()) return;
    const char *value = pop_text();
    const char *option = pop_text();
    const char *id = pop_text();
    if (!tell_line(cmd)) return;
    bool sure = Precheck<cWINSET1>::ok(option, value, id) && mirror_view_ok(id);
    OI(oi_WindowSet1)(option, value, id);
    if (!sure) gui_sync();
}

void winset3(Command *cmd) {  // window set id$, option$, x, y
    if (!have_window()) return;
    double y = pop_value(), x = pop_value();
    const char *option = pop_text();
    const char *id = pop_text();
    if (!tell_line(cmd)) return;
    bool sure = Precheck<cWINSET3>::ok(option, x, y, id) && mirror_view_ok(id);
    OI(oi_WindowSet3)(option, x, y, id);
    if (!sure) gui_sync();
}

void winset4(Command *cmd) {  // window set id$, option$
    if (!have_window()) return;
    const char *option = pop_text();
    const char *id = pop_text();
    if (!tell_line(cmd)) return;
    bool sure = Precheck<cWINSET4>::ok(option, id) && mirror_view_ok(id);
    OI(oi_WindowSet4)(option, id);
    if (!sure) gui_sync();
}

void winclear(Command *cmd) {  // view remove id$
    if (!have_window()) return;
    const char *id = pop_text();
    if (!tell_line(cmd)) return;
    // A window's root view cannot be removed this way: the runtime says so.
    bool sure = mirror_view_ok(id) && !mirror_view_is(id, wWINDOW);
    OI(oi_WindowClear)(id);
    if (!sure) gui_sync();
    mirror_remove_view(id);
}

void localize(Command *) { localize_on = 1; }

}  // namespace

const char *_L(const char *text) {
    if (!localize_on || !text) return text;
    // Translations belong to the runtime's localisation support, once it has one.
    using Translate = const char *(*)(const char *);
    static Translate translate = reinterpret_cast<Translate>(gui_symbol_if_loaded("oi_Translate"));
    if (!translate) translate = reinterpret_cast<Translate>(gui_symbol_if_loaded("oi_Translate"));
    return translate ? translate(text) : text;
}

void gui_command(Command *cmd) {
    switch (cmd->type) {
#define ORV_CASE_Window(KIND, NAME) \
    case KIND:                      \
        gx_##NAME(cmd);             \
        break;
#define ORV_CASE_Free ORV_CASE_Window
#define ORV_CASE_Hand(KIND, NAME)
#define GUI_STATEMENT(KIND, NAME, METHOD, RESULT, NONE, CHECK, ...) ORV_CASE_##CHECK(KIND, NAME)
#define GUI_QUERY(...)
#include "gui_operations.def"
#undef GUI_STATEMENT
#undef GUI_QUERY
        case cOPENWIN: openwin(cmd); break;
        case cCLOSEWIN: closewin(cmd); break;
        case cWINSET1: winset1(cmd); break;
        case cWINSET3: winset3(cmd); break;
        case cWINSET4: winset4(cmd); break;
        case cWINCLEAR: winclear(cmd); break;
        case cLOCALIZE: localize(cmd); break;
        default: not_implemented(cmd); break;
    }
}

// Only these start the GUI: its statements and functions, peek (some keys
// ask the desktop), and compile, which can add any of them.
bool program_may_use_gui() {
    for (Command *cmd = cmdroot; cmd && cmd != cmdhead; cmd = cmd->next) {
        if (is_gui_command(cmd->type) || cmd->type == cCOMPILE) return true;
        if (cmd->type == cFUNCTION && (cmd->count == fPEEK || is_gui_function(cmd->count))) return true;
    }
    return false;
}

namespace {

// Bridge queries kept by the bridge itself.
const char *getmessages(Command *cmd) { return tell_line(cmd) ? OI(oi_CheckMessages)() : ""; }

double messagesend(Command *cmd, const char *signature, const char *text) {
    return tell_line(cmd) ? OI(oi_MessageSend)(signature, text) : 1;
}

}  // namespace

void gui_function(Command *cmd, int kind) {
    switch (kind) {
#define GUI_STATEMENT(...)
#define GUI_QUERY(KIND, NAME, ...) \
    case KIND:                     \
        gq_##NAME(cmd);            \
        return;
#include "gui_operations.def"
#undef GUI_STATEMENT
#undef GUI_QUERY
        case fNUMWINDOWS: push_number(winopened); return;
        case fGETMESSAGES: push_string(getmessages(cmd)); return;
        case fMESSAGESEND: {
            const char *text = pop_text();
            const char *signature = pop_text();
            push_number(messagesend(cmd, signature, text));
            return;
        }
        default:
            errorf(ERROR, "function kind %d not implemented", kind);
            // The substitute keeps the stack balanced for the statement around it.
            push_number(0);
            return;
    }
}
