// The flat functions the interpreter calls. Those of the operation table are
// made from its rows: the arguments are copied (texts) or converted (a
// rectangle to a QRect), then the operation is queued when it returns
// nothing, or run on the GUI thread and waited for when it returns a value.
#include "oi.h"

#include <QRect>
#include <algorithm>
#include <string>

#include "OrvInterface.h"

namespace {

QRect frame(double x1, double y1, double x2, double y2) {
    auto px = [](double v) { return v != v ? 0 : static_cast<int>(std::clamp(v, -1e6, 1e6)); };
    return QRect(px(x1), px(y1), std::max(0, px(x2) - px(x1)), std::max(0, px(y2) - px(y1)));
}

// Texts cross to the GUI thread as copies: the caller's are gone by the time
// a queued operation runs.
std::string text(const char *s) { return s ? s : ""; }

// A text result as the module hands it back: a copy, never null.
[[maybe_unused]] std::string result(const char *s) { return s ? s : ""; }
[[maybe_unused]] std::string result(const std::string &s) { return s; }

}  // namespace

OI_EXPORT void oi_SetCurrentLineNumber(int line, const char *library) {
    orvApplication->SetCurrentLineNumber(line, library);
}

OI_EXPORT void oi_SetMainFileName(const char *name) { orvApplication->SetMainFileName(name); }

OI_EXPORT const char *oi_CheckMessages() { return orvApplication->GetMessageString(); }

OI_EXPORT void oi_Flush() { orvApplication->Flush(); }

OI_EXPORT int oi_MessageSend(const char *signature, const char *message) {
    OrvInterface *a = orvApplication;
    return a->Call([a, s = text(signature), t = text(message)]() { return a->MessageSend(s.c_str(), t.c_str()); }, 1);
}

OI_EXPORT int oi_DesktopWidth() {
    OrvInterface *a = orvApplication;
    return a->Call([a]() { return a->DesktopParam(true); }, 0);
}

OI_EXPORT int oi_DesktopHeight() {
    OrvInterface *a = orvApplication;
    return a->Call([a]() { return a->DesktopParam(false); }, 0);
}

OI_EXPORT int oi_MenuHeight() {
    OrvInterface *a = orvApplication;
    return a->Call([a]() { return a->MenuHeight(); }, 0);
}

OI_EXPORT int oi_ScrollbarWidth() {
    OrvInterface *a = orvApplication;
    return a->Call([a]() { return a->ScrollbarWidth(); }, 0);
}

// ---------------------------------------------------------------------------
// The rows of the operation table

// Parameters of the flat function (DEF), what the operation keeps of them
// (CAPTURE) and what the method receives (USE).
#define ORV_DEF(i, T) ORV_DEF_##T(i)
#define ORV_DEF_Num(i) double a##i
#define ORV_DEF_Int(i) int a##i
#define ORV_DEF_Rect(i) double a##i##_1, double a##i##_2, double a##i##_3, double a##i##_4
#define ORV_DEF_Text(i) const char *a##i
#define ORV_DEF_LText ORV_DEF_Text
#define ORV_DEF_View ORV_DEF_Text
#define ORV_DEF_Draw ORV_DEF_Text
#define ORV_DEF_New ORV_DEF_Text
#define ORV_DEF_Id ORV_DEF_Text
#define ORV_DEF_Need ORV_DEF_Text
#define ORV_CAPTURE(i, T) ORV_CAPTURE_##T(i)
#define ORV_CAPTURE_Num(i) c##i = a##i
#define ORV_CAPTURE_Int(i) c##i = a##i
#define ORV_CAPTURE_Rect(i) c##i = frame(a##i##_1, a##i##_2, a##i##_3, a##i##_4)
#define ORV_CAPTURE_Text(i) c##i = text(a##i)
#define ORV_CAPTURE_LText ORV_CAPTURE_Text
#define ORV_CAPTURE_View ORV_CAPTURE_Text
#define ORV_CAPTURE_Draw ORV_CAPTURE_Text
#define ORV_CAPTURE_New ORV_CAPTURE_Text
#define ORV_CAPTURE_Id ORV_CAPTURE_Text
#define ORV_CAPTURE_Need ORV_CAPTURE_Text
#define ORV_USE(i, T) ORV_USE_##T(i)
#define ORV_USE_Num(i) c##i
#define ORV_USE_Int(i) c##i
#define ORV_USE_Rect(i) c##i
#define ORV_USE_Text(i) c##i.c_str()
#define ORV_USE_LText ORV_USE_Text
#define ORV_USE_View ORV_USE_Text
#define ORV_USE_Draw ORV_USE_Text
#define ORV_USE_New ORV_USE_Text
#define ORV_USE_Id ORV_USE_Text
#define ORV_USE_Need ORV_USE_Text

// Handing the operation over, by its result.
#define ORV_RUN_Void(a, job, none) a->Queue(job);
#define ORV_RUN_Int(a, job, none) return a->Call(job, none);
#define ORV_RUN_Num(a, job, none) return a->Call([&job]() { return static_cast<double>(job()); }, double(none));
#define ORV_RUN_Text(a, job, none)                                       \
    static std::string buffer;                                           \
    buffer = a->Call([&job]() { return result(job()); }, std::string()); \
    return buffer.c_str();

#define GUI_STATEMENT(KIND, NAME, METHOD, RESULT, NONE, CHECK, CLASS, ...)                   \
    OI_EXPORT ORV_RESULT_##RESULT oi_##NAME(ORV_FOR_EACH(ORV_DEF, ORV_COMMA, __VA_ARGS__)) { \
        OrvInterface *a = orvApplication;                                                    \
        auto job = [a, ORV_FOR_EACH(ORV_CAPTURE, ORV_COMMA, __VA_ARGS__)]() {                \
            return a->METHOD(ORV_FOR_EACH(ORV_USE, ORV_COMMA, __VA_ARGS__));                 \
        };                                                                                   \
        ORV_RUN_##RESULT(a, job, NONE)                                                       \
    }
#define GUI_QUERY GUI_STATEMENT
#include "gui_operations.def"
#undef GUI_STATEMENT
#undef GUI_QUERY
