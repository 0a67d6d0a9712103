// How an executor is made from a row of the operation table (graphic.cpp).
// Each argument tag has its pop, its pass to the flat function and its check
// against the interpreter side's copy of the registry.
#pragma once

#include <chrono>
#include <thread>

#include "bridge.h"
#include "gui_mirror.h"
#include "gui_table.h"
#include "option_words.h"
#include "orv.h"

// A row may add a check of its own arguments (an option word it must find,
// say): true when the operation cannot fail on them. Specialised per kind.
template <int KIND>
struct Precheck {
    template <class... A>
    static bool ok(A...) {
        return true;
    }
};

// Popping: last argument first.
#define ORV_POP(i, T) ORV_POP_##T(i)
#define ORV_POP_Num(i) double v##i = pop_value();
#define ORV_POP_Int(i) int v##i = saturating_int(pop_value());
#define ORV_POP_Rect(i) \
    double v##i##_y2 = pop_value(), v##i##_x2 = pop_value(), v##i##_y1 = pop_value(), v##i##_x1 = pop_value();
#define ORV_POP_Text(i) const char *v##i = pop_text();
#define ORV_POP_LText ORV_POP_Text
#define ORV_POP_View ORV_POP_Text
#define ORV_POP_Draw ORV_POP_Text
#define ORV_POP_New ORV_POP_Text
#define ORV_POP_Id ORV_POP_Text
#define ORV_POP_Need ORV_POP_Text

// Passing to the flat function (PASS) and to a row's own check (RAW).
#define ORV_PASS(i, T) ORV_PASS_##T(i)
#define ORV_PASS_Num(i) v##i
#define ORV_PASS_Int(i) v##i
#define ORV_PASS_Rect(i) v##i##_x1, v##i##_y1, v##i##_x2, v##i##_y2
#define ORV_PASS_Text(i) v##i
#define ORV_PASS_LText(i) _L(v##i)
#define ORV_PASS_View(i) v##i
#define ORV_PASS_Draw(i) v##i
#define ORV_PASS_New(i) v##i
#define ORV_PASS_Id(i) v##i
#define ORV_PASS_Need(i) v##i
#define ORV_RAW(i, T) ORV_RAW_##T(i)
#define ORV_RAW_Num(i) v##i
#define ORV_RAW_Int(i) v##i
#define ORV_RAW_Rect(i) v##i##_x1, v##i##_y1, v##i##_x2, v##i##_y2
#define ORV_RAW_Text(i) v##i
#define ORV_RAW_LText(i) v##i
#define ORV_RAW_View(i) v##i
#define ORV_RAW_Draw(i) v##i
#define ORV_RAW_New(i) v##i
#define ORV_RAW_Id(i) v##i
#define ORV_RAW_Need(i) v##i

// What the copy of the registry must hold for the operation to succeed.
#define ORV_CHECK(i, T) ORV_CHECK_##T(i)
#define ORV_CHECK_Num(i)
#define ORV_CHECK_Int(i)
#define ORV_CHECK_Rect(i)
#define ORV_CHECK_Text(i)
#define ORV_CHECK_LText(i)
#define ORV_CHECK_View(i) &&mirror_view_ok(v##i)
#define ORV_CHECK_Draw(i) &&mirror_view_is(v##i, wDRAWING)
#define ORV_CHECK_New(i)
#define ORV_CHECK_Id(i)
#define ORV_CHECK_Need(i) &&mirror_widget_is(v##i, row_class)

// What the operation adds to the copy of the registry.
#define ORV_NOTE(i, T) ORV_NOTE_##T(i)
#define ORV_NOTE_Num(i)
#define ORV_NOTE_Int(i)
#define ORV_NOTE_Rect(i)
#define ORV_NOTE_Text(i)
#define ORV_NOTE_LText(i)
#define ORV_NOTE_View(i) parent = v##i;
#define ORV_NOTE_Draw(i)
#define ORV_NOTE_New(i) made = v##i;
#define ORV_NOTE_Id(i)
#define ORV_NOTE_Need(i)

// The body of a statement's executor: pop, tell the line, issue, and wait
// for the operation when the copy of the registry cannot vouch for it.
#define ORV_STATEMENT_BODY(KIND, NAME, CLASS, ...)                                      \
    ORV_FOR_EACH_REVERSED(ORV_POP, ORV_NOTHING, __VA_ARGS__)                            \
    if (!tell_line(cmd)) return;                                                        \
    [[maybe_unused]] constexpr unsigned row_class = CLASS;                              \
    const bool sure = Precheck<KIND>::ok(ORV_FOR_EACH(ORV_RAW, ORV_COMMA, __VA_ARGS__)) \
        ORV_FOR_EACH(ORV_CHECK, ORV_NOTHING, __VA_ARGS__);                              \
    OI(oi_##NAME)(ORV_FOR_EACH(ORV_PASS, ORV_COMMA, __VA_ARGS__));                      \
    if (!sure) gui_sync();                                                              \
    [[maybe_unused]] const char *made = nullptr, *parent = nullptr;                     \
    ORV_FOR_EACH(ORV_NOTE, ORV_NOTHING, __VA_ARGS__)                                    \
    if ((CLASS) && made) mirror_add(made, CLASS, parent);

#define ORV_EXECUTOR_Window(KIND, NAME, CLASS, ...)        \
    void gx_##NAME(Command *cmd) {                         \
        if (!have_window()) return;                        \
        ORV_STATEMENT_BODY(KIND, NAME, CLASS, __VA_ARGS__) \
    }
#define ORV_EXECUTOR_Free(KIND, NAME, CLASS, ...) \
    void gx_##NAME(Command *cmd) { ORV_STATEMENT_BODY(KIND, NAME, CLASS, __VA_ARGS__) }
#define ORV_EXECUTOR_Hand(KIND, NAME, CLASS, ...)

// A query: pop, check, ask, push the result (a text is copied by push_string).
#define ORV_PUSH_Int(x) push_number(x)
#define ORV_PUSH_Num(x) push_number(x)
#define ORV_PUSH_Text(x)                     \
    do {                                     \
        const char *result_ = (x);           \
        push_string(result_ ? result_ : ""); \
    } while (0)
#define ORV_NONE_Int() push_number(0)
#define ORV_NONE_Num() push_number(0)
#define ORV_NONE_Text() push_string("")
#define ORV_NEEDS_WINDOW_Window true
#define ORV_NEEDS_WINDOW_Free false
#define ORV_NEEDS_WINDOW_Poll false
#define ORV_PAUSE_Window()
#define ORV_PAUSE_Free()
#define ORV_PAUSE_Poll() std::this_thread::sleep_for(std::chrono::milliseconds(20));
#define ORV_QUERY(KIND, NAME, RESULT, CHECK, ...)                                                  \
    void gq_##NAME(Command *cmd) {                                                                 \
        ORV_FOR_EACH_REVERSED(ORV_POP, ORV_NOTHING, __VA_ARGS__)                                   \
        ORV_PAUSE_##CHECK() if ((ORV_NEEDS_WINDOW_##CHECK && !have_window()) || !tell_line(cmd)) { \
            ORV_NONE_##RESULT();                                                                   \
            return;                                                                                \
        }                                                                                          \
        ORV_PUSH_##RESULT(OI(oi_##NAME)(ORV_FOR_EACH(ORV_PASS, ORV_COMMA, __VA_ARGS__)));          \
    }
