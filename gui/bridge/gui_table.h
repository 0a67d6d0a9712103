// Machinery of the GUI operation table (gui_operations.def): one row per
// operation, from which both sides generate their code. The interpreter side
// (graphic.cpp) makes the executors that pop the arguments; the runtime
// module (oi.cpp) makes the `oi_` functions that hand the operation to the GUI
// thread; oi.h declares the `oi_` functions for both.
//
// A row:
//   GUI_STATEMENT(KIND, NAME, METHOD, RESULT, NONE, CHECK, CLASS, ARGUMENT...)
//   GUI_QUERY(KIND, NAME, METHOD, RESULT, NONE, CHECK, CLASS, ARGUMENT...)
// KIND     the command type (statements) or the function kind (queries)
// NAME     the operation: the flat function is oi_NAME
// METHOD   the OrvInterface method it runs
// RESULT   Void, Int, Num or Text
// NONE     the number a query answers once the GUI is gone (a text: "")
// CHECK    Window: needs an open window; Free: exempt from that check;
//          Hand: its executor is written by hand (the oi_ function is not);
//          Poll (queries): exempt, and waits 20 ms first, so that a polling
//          loop does not spin
// CLASS    for a row creating a widget, the widget's class (gui_classes.h);
//          for a row that needs a widget of some class (argument Need), the
//          mask of those classes; 0 otherwise
// ARGUMENT the arguments in source order, which is also the method's order:
//   Num   a number, passed as a double
//   Int   a number truncated toward zero to an int
//   Rect  four numbers x1, y1, x2, y2, a QRect for the method
//   Text  a string
//   LText a string passed through the localisation lookup _L
//   View  the name of a registered view that must exist
//   Draw  the name of a registered drawing view (a window's or a view)
//   New   the id of the widget the row creates
//   Id    the id of a widget that may be missing (the operation ignores it)
//   Need  the id of a widget of one of the CLASS classes
#pragma once

#define ORV_COMMA() ,
#define ORV_NOTHING()
#define ORV_CAT(a, b) ORV_CAT2(a, b)
#define ORV_CAT2(a, b) a##b
#define ORV_FE_1(m, s, a) m(1, a)
#define ORV_FER_1(m, s, a) m(1, a)
#define ORV_FE_2(m, s, a, ...) m(2, a) s() ORV_FE_1(m, s, __VA_ARGS__)
#define ORV_FER_2(m, s, a, ...) ORV_FER_1(m, s, __VA_ARGS__) s() m(2, a)
#define ORV_FE_3(m, s, a, ...) m(3, a) s() ORV_FE_2(m, s, __VA_ARGS__)
#define ORV_FER_3(m, s, a, ...) ORV_FER_2(m, s, __VA_ARGS__) s() m(3, a)
#define ORV_FE_4(m, s, a, ...) m(4, a) s() ORV_FE_3(m, s, __VA_ARGS__)
#define ORV_FER_4(m, s, a, ...) ORV_FER_3(m, s, __VA_ARGS__) s() m(4, a)
#define ORV_FE_5(m, s, a, ...) m(5, a) s() ORV_FE_4(m, s, __VA_ARGS__)
#define ORV_FER_5(m, s, a, ...) ORV_FER_4(m, s, __VA_ARGS__) s() m(5, a)
#define ORV_FE_6(m, s, a, ...) m(6, a) s() ORV_FE_5(m, s, __VA_ARGS__)
#define ORV_FER_6(m, s, a, ...) ORV_FER_5(m, s, __VA_ARGS__) s() m(6, a)
#define ORV_FE_7(m, s, a, ...) m(7, a) s() ORV_FE_6(m, s, __VA_ARGS__)
#define ORV_FER_7(m, s, a, ...) ORV_FER_6(m, s, __VA_ARGS__) s() m(7, a)
#define ORV_FE_8(m, s, a, ...) m(8, a) s() ORV_FE_7(m, s, __VA_ARGS__)
#define ORV_FER_8(m, s, a, ...) ORV_FER_7(m, s, __VA_ARGS__) s() m(8, a)
#define ORV_FE_9(m, s, a, ...) m(9, a) s() ORV_FE_8(m, s, __VA_ARGS__)
#define ORV_FER_9(m, s, a, ...) ORV_FER_8(m, s, __VA_ARGS__) s() m(9, a)
#define ORV_FE_10(m, s, a, ...) m(10, a) s() ORV_FE_9(m, s, __VA_ARGS__)
#define ORV_FER_10(m, s, a, ...) ORV_FER_9(m, s, __VA_ARGS__) s() m(10, a)
#define ORV_FE_11(m, s, a, ...) m(11, a) s() ORV_FE_10(m, s, __VA_ARGS__)
#define ORV_FER_11(m, s, a, ...) ORV_FER_10(m, s, __VA_ARGS__) s() m(11, a)
#define ORV_FE_12(m, s, a, ...) m(12, a) s() ORV_FE_11(m, s, __VA_ARGS__)
#define ORV_FER_12(m, s, a, ...) ORV_FER_11(m, s, __VA_ARGS__) s() m(12, a)
#define ORV_COUNT_PICK(_1, _2, _3, _4, _5, _6, _7, _8, _9, _10, _11, _12, N, ...) N
#define ORV_COUNT(...) ORV_COUNT_PICK(__VA_ARGS__, 12, 11, 10, 9, 8, 7, 6, 5, 4, 3, 2, 1)
// m(index, argument) for each argument, in order (ORV_FOR_EACH) or last first
// (ORV_FOR_EACH_REVERSED), separated by s().
#define ORV_FOR_EACH(m, s, ...) ORV_CAT(ORV_FE_, ORV_COUNT(__VA_ARGS__))(m, s, __VA_ARGS__)
#define ORV_FOR_EACH_REVERSED(m, s, ...) ORV_CAT(ORV_FER_, ORV_COUNT(__VA_ARGS__))(m, s, __VA_ARGS__)

// The types of the flat functions' parameters and results.
#define ORV_DECL(i, T) ORV_DECL_##T
#define ORV_DECL_Num double
#define ORV_DECL_Int int
#define ORV_DECL_Rect double, double, double, double
#define ORV_DECL_Text const char *
#define ORV_DECL_LText const char *
#define ORV_DECL_View const char *
#define ORV_DECL_Draw const char *
#define ORV_DECL_New const char *
#define ORV_DECL_Id const char *
#define ORV_DECL_Need const char *
#define ORV_RESULT_Void void
#define ORV_RESULT_Int int
#define ORV_RESULT_Num double
#define ORV_RESULT_Text const char *
