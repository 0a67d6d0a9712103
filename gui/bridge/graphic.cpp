// Executors of the GUI statements and the bridge queries of the GUI
// functions. Most are made from the rows of gui_operations.def; the few that
// keep the bridge's own state (the window count, the copy of the registry
// beyond what a row says) are written out below.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <unordered_map>

#include "command_table.h"
#include "desktop.h"
#include "executors.h"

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

// Menus and containers.
template <>
struct Precheck<cMENU3> {  // menu, item, option, view
    static bool ok(const char *, const char *, const char *option, const char *) {
        return has_any_word(option, {"disable", "enable", "mark", "plain"});
    }
};
template <>
struct Precheck<cSUBMENU3> {  // menu, submenu, item, option, view
    static bool ok(const char *, const char *, const char *, const char *option, const char *) {
        return has_any_word(option, {"disable", "enable", "mark", "plain"});
    }
};
template <>
struct Precheck<cSPLITVIEW2> {  // id, option, position
    static bool ok(const char *, const char *option, double) { return has_word(option, "Divider"); }
};
template <>
struct Precheck<cSPLITVIEW3> {  // id, option, min1, min2
    static bool ok(const char *, const char *option, double, double) { return has_word(option, "MinimumSizes"); }
};
// Where the scroll view goes is known to the runtime only.
template <>
struct Precheck<cSCROLLBAR> {
    static bool ok(const char *, int, const char *) { return false; }
};

// The number of tabs of each tab view id, as long as one tab view has it
// (0: several have, the runtime decides).
std::unordered_map<std::string, int> tab_counts;

template <>
struct Precheck<cTABSET> {  // id, tab
    static bool ok(const char *id, int tab) {
        auto it = tab_counts.find(id ? id : "");
        return it != tab_counts.end() && tab >= 1 && tab <= it->second;
    }
};

// The text editor's option words, as the runtime matches them.
template <>
struct Precheck<cTEXTSET> {  // id, option
    static bool ok(const char *, const char *option) {
        return first_word(option, {"Cut", "Copy", "Paste", "Clear", "Select-All", "Undo"}) >= 0;
    }
};
template <>
struct Precheck<cTEXTSET2> {  // id, option, value
    static bool ok(const char *, const char *option, int) {
        return first_word(option, {"autoindent", "wordwrap", "editable", "color-case-sensitive", "tabwidth",
                                   "textwidth", "gotoline", "select", "changed", "fontsize"}) >= 0;
    }
};
template <>
struct Precheck<cTEXTSET3> {  // id, option, value
    static bool ok(const char *, const char *option, const char *) { return has_word(option, "font"); }
};
template <>
struct Precheck<cTEXTCOLOR1> {  // id, option, word
    static bool ok(const char *, const char *option, const char *) {
        return first_word(option, {"Color1", "Color2", "Color3", "Color4", "char-color"}) >= 0;
    }
};
template <>
struct Precheck<cTEXTCOLOR2> {  // id, option, r, g, b
    static bool ok(const char *, const char *option, int, int, int) {
        return first_word(option, {"color1", "color2", "color3", "color4", "char-color", "bgcolor", "textcolor"}) >= 0;
    }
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

// Containers name their pages: id followed by 1, 2, ...
void mirror_pages(const char *id, int count, const char *parent) {
    for (int k = 1; k <= count; ++k) mirror_add((std::string(id) + std::to_string(k)).c_str(), wVIEW, parent);
}

void tab(Command *cmd) {  // tabview x1,y1 to x2,y2, id$, names$, view$
    if (!have_window()) return;
    const char *view = pop_text();
    const char *names = _L(pop_text());
    const char *id = pop_text();
    double y2 = pop_value(), x2 = pop_value(), y1 = pop_value(), x1 = pop_value();
    if (!tell_line(cmd)) return;
    OI(oi_Tab)(x1, y1, x2, y2, id, names, view);
    if (!mirror_view_ok(view)) gui_sync();
    // The tabs are the pieces between "|", empty ones dropped; at least one.
    int count = 0;
    for (const char *p = names; *p;) {
        const char *end = strchr(p, '|');
        if (!end) end = p + strlen(p);
        if (end > p) ++count;
        p = *end ? end + 1 : end;
    }
    count = std::max(count, 1);
    auto known = tab_counts.find(id);
    if (known == tab_counts.end())
        tab_counts[id] = count;
    else if (known->second != count)
        known->second = 0;
    mirror_add(id, wTABVIEW, view);
    mirror_pages(id, count, view);
}

void stackview1(Command *cmd) {  // stackview x1,y1 to x2,y2, id$, count, view$
    if (!have_window()) return;
    const char *view = pop_text();
    int count = saturating_int(pop_value());
    const char *id = pop_text();
    double y2 = pop_value(), x2 = pop_value(), y1 = pop_value(), x1 = pop_value();
    if (!tell_line(cmd)) return;
    OI(oi_StackView1)(x1, y1, x2, y2, id, count, view);
    if (count > 999 || !mirror_view_ok(view)) gui_sync();
    if (count > 999) return;
    mirror_add(id, wSTACKVIEW, view);
    mirror_pages(id, count, view);
}

void splitview1(Command *cmd) {  // splitview x1,y1 to x2,y2, id$, vertical, thick, view$
    if (!have_window()) return;
    const char *view = pop_text();
    int thick = saturating_int(pop_value());
    int vertical = saturating_int(pop_value());
    const char *id = pop_text();
    double y2 = pop_value(), x2 = pop_value(), y1 = pop_value(), x1 = pop_value();
    if (!tell_line(cmd)) return;
    OI(oi_SplitView1)(x1, y1, x2, y2, id, vertical, thick, view);
    if (!mirror_view_ok(view)) gui_sync();
    mirror_add(id, wSPLITVIEW, view);
    mirror_pages(id, 2, view);
}

}  // namespace

const char *_L(const char *text) { return localize_on && text ? translation_of(text) : text; }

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
        case cTAB: tab(cmd); break;
        case cSTACKVIEW1: stackview1(cmd); break;
        case cSPLITVIEW1: splitview1(cmd); break;
        default:
            if (!desktop_command(cmd)) not_implemented(cmd);
            break;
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
        case fTEXTGET3: {  // textedit get$ id$, line
            const int line = saturating_int(pop_value());
            const char *id = pop_text();
            if (!have_window() || !tell_line(cmd)) {
                push_string("");
                return;
            }
            const char *text = OI(oi_TextGet3)(id, line);
            push_string(text ? text : "");
            return;
        }
        case fGETMESSAGES: push_string(getmessages(cmd)); return;
        case fMESSAGESEND: {
            const char *text = pop_text();
            const char *signature = pop_text();
            push_number(messagesend(cmd, signature, text));
            return;
        }
        default:
            if (desktop_function(cmd, kind)) return;
            errorf(ERROR, "function kind %d not implemented", kind);
            // The substitute keeps the stack balanced for the statement around it.
            push_number(0);
            return;
    }
}
