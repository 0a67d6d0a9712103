// Executors of the view and drawing statements and the bridge queries of the
// view and drawing functions.
#include "bridge.h"
#include "orv.h"

namespace {

// Carries drawing and view operations from the interpreter's stack to the GUI runtime. One
// dispatcher handles statements and the other handles functions that yield a value; both take
// their arguments off the shared stack, last one first, then use tell_line to report the source
// line before issuing the runtime call. A false return from either means the operation belongs to
// someone else, while true means it was dealt with, even if an error kept the call from being
// made.
struct Rect {
    double x1, y1, x2, y2;
};
// The corners come off in reverse of the order they were pushed. For 10,20 to 110,70 the stack top
// is 70, so y2 = 70, x2 = 110, y1 = 20 and x1 = 10; reordering these lines would swap coordinates
// without any type error.
Rect pop_rect() {
    Rect r;
    r.y2 = pop_value();
    r.x2 = pop_value();
    r.y1 = pop_value();
    r.x1 = pop_value();
    return r;
}

}  // namespace

// Each case checks for a window before popping, so without one the error is raised and the
// arguments stay on the stack. The pops must precede tell_line, because an argument of the wrong
// type ends the run and tell_line then returns false, which skips the call.
bool drawing_command(Command *cmd) {
    switch (cmd->type) {
        case cDRAWTEXT: {
            if (!have_window()) return true;
            const char *view = pop_text();
            const char *text = pop_text();
            // Declarators are initialised left to right, so y takes the upper number and x the one
            // below it.
            double y = pop_value(), x = pop_value();
            if (tell_line(cmd)) OI(oi_DrawText)(x, y, _L(text), view);
            return true;
        }
        case cDRAWRECT: {
            if (!have_window()) return true;
            const char *view = pop_text();
            Rect r = pop_rect();
            if (tell_line(cmd)) OI(oi_DrawRect)(r.x1, r.y1, r.x2, r.y2, view);
            return true;
        }
        case cDRAWCLEAR: {
            if (!have_window()) return true;
            const char *view = pop_text();
            if (tell_line(cmd)) OI(oi_DrawClear)(view);
            return true;
        }
        case cDRAWSET1: {
            if (!have_window()) return true;
            const char *view = pop_text();
            const char *font = pop_text();
            if (tell_line(cmd)) OI(oi_DrawSet1)(font, view);
            return true;
        }
        case cDRAWSET2: {
            if (!have_window()) return true;
            const char *pattern = pop_text();
            double outline = pop_value();
            if (tell_line(cmd)) OI(oi_DrawSet2)(to_int(outline), pattern);
            return true;
        }
        case cDRAWSET3: {
            if (!have_window()) return true;
            double value = pop_value();
            const char *option = pop_text();
            if (tell_line(cmd)) OI(oi_DrawSet3)(option, to_int(value));
            return true;
        }
        case cVIEW: {
            if (!have_window()) return true;
            const char *view = pop_text();
            const char *id = pop_text();
            Rect r = pop_rect();
            if (tell_line(cmd)) OI(oi_View)(r.x1, r.y1, r.x2, r.y2, id, view);
            return true;
        }
        case cBOXVIEW: {
            if (!have_window()) return true;
            const char *view = pop_text();
            double border = pop_value();
            const char *label = pop_text();
            const char *id = pop_text();
            Rect r = pop_rect();
            // Only the label passes through _L, which may translate it; id and view go through as
            // the program wrote them.
            if (tell_line(cmd)) OI(oi_BoxView)(r.x1, r.y1, r.x2, r.y2, id, _L(label), to_int(border), view);
            return true;
        }
        case cDOT: {
            if (!have_window()) return true;
            const char *view = pop_text();
            double y = pop_value(), x = pop_value();
            if (tell_line(cmd)) OI(oi_DrawDot)(x, y, view);
            return true;
        }
        case cLINE: {
            if (!have_window()) return true;
            const char *view = pop_text();
            Rect r = pop_rect();
            if (tell_line(cmd)) OI(oi_DrawLine)(r.x1, r.y1, r.x2, r.y2, view);
            return true;
        }
        case cCIRCLE: {
            if (!have_window()) return true;
            const char *view = pop_text();
            double radius = pop_value(), y = pop_value(), x = pop_value();
            if (tell_line(cmd)) OI(oi_DrawCircle)(x, y, radius, view);
            return true;
        }
        case cDRAWELLIPSE: {
            if (!have_window()) return true;
            const char *view = pop_text();
            // For centre 50,60 and radii 20,10 the pops give ry = 10, rx = 20, y = 60, x = 50.
            double ry = pop_value(), rx = pop_value(), y = pop_value(), x = pop_value();
            if (tell_line(cmd)) OI(oi_DrawEllipse)(x, y, rx, ry, view);
            return true;
        }
        case cDRAWCURVE: {
            if (!have_window()) return true;
            const char *view = pop_text();
            // The second four numbers lie on top, so b is popped before a. Pushing 1 to 8 gives b
            // = 5,6,7,8 and a = 1,2,3,4, and the call passes them on as 1 to 8 again.
            Rect b = pop_rect();
            Rect a = pop_rect();
            if (tell_line(cmd)) OI(oi_DrawCurve)(a.x1, a.y1, a.x2, a.y2, b.x1, b.y1, b.x2, b.y2, view);
            return true;
        }
        case cDROPZONE: {
            if (!have_window()) return true;
            const char *view = pop_text();
            if (tell_line(cmd)) OI(oi_DropZone)(view);
            return true;
        }
        // Nothing has been popped here, so the stack is intact for whoever handles the command
        // next.
        default: return false;
    }
}

// Unlike the statements, a handled function pops its arguments first and then pushes exactly one
// result on every path, since the surrounding expression expects a value even when the runtime was
// not asked.
bool drawing_function(Command *cmd, int kind) {
    switch (kind) {
        case fGETMOUSEMESSAGES: {
            const char *view = pop_text();
            push_string(tell_line(cmd) ? OI(oi_GetMouseMessages)(view) : "");
            return true;
        }
        case fKEYBOARDMESSAGES: {
            const char *view = pop_text();
            push_string(tell_line(cmd) ? OI(oi_KeyboardMessages)(view) : "");
            return true;
        }
        case fDRAWGET3: {
            const char *option = pop_text();
            push_string(tell_line(cmd) ? OI(oi_DrawGet3)(option) : "");
            return true;
        }
        case fISMOUSEIN: {
            const char *view = pop_text();
            // The substitute is -1 here, where the other numeric queries use 0.
            push_number(tell_line(cmd) ? OI(oi_IsMouseIn)(view) : -1);
            return true;
        }
        case fCREATEIMAGE: {
            const char *view = pop_text();
            const char *file = pop_text();
            double y = pop_value(), x = pop_value();
            // have_window is tested first, so a missing window raises its error and pushes 0
            // without reaching tell_line or the runtime.
            push_number(have_window() && tell_line(cmd) ? OI(oi_CreateImage)(x, y, file, view) : 0);
            return true;
        }
        // Both kinds take the same arguments in the same order, so they share the pops and the
        // failure path; kind only picks the runtime call.
        case fCREATEIMAGE2:
        case fCREATESVG: {
            const char *view = pop_text();
            const char *file = pop_text();
            Rect r = pop_rect();
            if (!have_window() || !tell_line(cmd)) {
                push_number(0);
            } else if (kind == fCREATESVG) {
                push_number(OI(oi_CreateSVG)(r.x1, r.y1, r.x2, r.y2, file, view));
            } else {
                push_number(OI(oi_CreateImage2)(r.x1, r.y1, r.x2, r.y2, file, view));
            }
            return true;
        }
        case fDRAWGET1: {
            const char *view = pop_text();
            const char *text = pop_text();
            const char *option = pop_text();
            push_number(have_window() && tell_line(cmd) ? OI(oi_DrawGet1)(option, text, view) : 0);
            return true;
        }
        case fDRAWGET2: {
            const char *view = pop_text();
            const char *option = pop_text();
            push_number(have_window() && tell_line(cmd) ? OI(oi_DrawGet2)(option, view) : 0);
            return true;
        }
        default: return false;
    }
}
