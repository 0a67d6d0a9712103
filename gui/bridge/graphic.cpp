// Executors of the GUI statements and the bridge queries of the GUI
// functions: they pop the arguments, tell the runtime the source line and
// call one `oi_` function each.
#include <cmath>

#include "bridge.h"
#include "command_table.h"
#include "orv.h"

int winopened = 0;
int localize_on = 0;

bool have_window() {
    if (winopened) return true;
    error(ERROR, "Got no window to draw");
    return false;
}

bool tell_line(Command *cmd) {
    // An argument of the wrong type has already stopped the run.
    if (endreason != erNONE) return false;
    OI(oi_SetCurrentLineNumber)(cmd->line, cmd->library && cmd->library->name ? cmd->library->name : "main");
    return true;
}

const char *pop_text() { return static_cast<const char *>(pop(stSTRING)->data); }
double pop_value() { return pop(stNUMBER)->value; }

namespace {

void openwin(Command *cmd) {
    const char *title = pop_text();
    const char *id = pop_text();
    double y2 = pop_value(), x2 = pop_value(), y1 = pop_value(), x1 = pop_value();
    if (!tell_line(cmd)) return;
    OI(oi_OpenWindow)(x1, y1, x2, y2, id, _L(title));
    ++winopened;
}

void closewin(Command *cmd) {
    const char *id = pop_text();
    if (!tell_line(cmd)) return;
    if (OI(oi_CloseWindow)(id) == 1) --winopened;
}

void winset1(Command *cmd) {  // window set id$, option$, value$
    if (!have_window()) return;
    const char *value = pop_text();
    const char *option = pop_text();
    const char *id = pop_text();
    if (!tell_line(cmd)) return;
    OI(oi_WindowSet1)(option, value, id);
}

void winset2(Command *cmd) {  // draw set option$, r, g, b, id$
    if (!have_window()) return;
    const char *id = pop_text();
    double b = pop_value(), g = pop_value(), r = pop_value();
    const char *option = pop_text();
    if (!tell_line(cmd)) return;
    OI(oi_WindowSet2)(option, saturating_int(r), saturating_int(g), saturating_int(b), id);
}

void winset3(Command *cmd) {  // window set id$, option$, x, y
    if (!have_window()) return;
    double y = pop_value(), x = pop_value();
    const char *option = pop_text();
    const char *id = pop_text();
    if (!tell_line(cmd)) return;
    OI(oi_WindowSet3)(option, x, y, id);
}

void winset4(Command *cmd) {  // window set id$, option$
    if (!have_window()) return;
    const char *option = pop_text();
    const char *id = pop_text();
    if (!tell_line(cmd)) return;
    OI(oi_WindowSet4)(option, id);
}

void winshow(Command *cmd) {
    if (!have_window()) return;
    const char *id = pop_text();
    if (!tell_line(cmd)) return;
    OI(oi_WindowShow)(id);
}

void winhide(Command *cmd) {
    if (!have_window()) return;
    const char *id = pop_text();
    if (!tell_line(cmd)) return;
    OI(oi_WindowHide)(id);
}

void winclear(Command *cmd) {
    if (!have_window()) return;
    const char *id = pop_text();
    if (!tell_line(cmd)) return;
    OI(oi_WindowClear)(id);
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
        case cOPENWIN: openwin(cmd); break;
        case cCLOSEWIN: closewin(cmd); break;
        case cWINSET1: winset1(cmd); break;
        case cWINSET2: winset2(cmd); break;
        case cWINSET3: winset3(cmd); break;
        case cWINSET4: winset4(cmd); break;
        case cWINSHOW: winshow(cmd); break;
        case cWINHIDE: winhide(cmd); break;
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

// Bridge queries: the arguments in source order; the result is pushed by the caller.
const char *getmessages(Command *cmd) { return tell_line(cmd) ? OI(oi_CheckMessages)() : ""; }

double numwindows() { return winopened; }

double messagesend(Command *cmd, const char *signature, const char *text) {
    return tell_line(cmd) ? OI(oi_MessageSend)(signature, text) : 1;
}

double windowgetnum(Command *cmd, const char *id, const char *option) {
    if (!have_window()) return 0;
    return tell_line(cmd) ? OI(oi_WindowGet)(id, option) : 0;
}

}  // namespace

void gui_function(Command *cmd, int kind) {
    switch (kind) {
        case fNUMWINDOWS: push_number(numwindows()); return;
        case fGETMESSAGES: push_string(getmessages(cmd)); return;
        case fMESSAGESEND: {
            const char *text = pop_text();
            const char *signature = pop_text();
            push_number(messagesend(cmd, signature, text));
            return;
        }
        case fWINDOWGETNUM: {
            const char *option = pop_text();
            const char *id = pop_text();
            push_number(windowgetnum(cmd, id, option));
            return;
        }
        default:
            errorf(ERROR, "function kind %d not implemented", kind);
            // The substitute keeps the stack balanced for the statement around it.
            push_number(0);
            return;
    }
}
