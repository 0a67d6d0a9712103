// The flat functions the interpreter calls: each runs one operation of the
// application object on the GUI thread and hands back its result.
#include "oi.h"

#include <QRect>
#include <string>

#include "OrvInterface.h"

namespace {

// Corners become x, y, width and height. NaN turns into 0 and the clamp comes before the cast,
// since converting a double outside int's range is undefined. Each corner is truncated before
// subtracting: x1 = 10.7 and x2 = 50.2 give 10 and a width of 40. A right edge left of the left
// one gives width 0, not a negative width.
QRect frame(double x1, double y1, double x2, double y2) {
    auto px = [](double v) { return v != v ? 0 : static_cast<int>(std::clamp(v, -1e6, 1e6)); };
    return QRect(px(x1), px(y1), std::max(0, px(x2) - px(x1)), std::max(0, px(y2) - px(y1)));
}

// Texts cross to the GUI thread as copies: the caller's may not outlive a call
// that the GUI abandons.
std::string text(const char *s) { return s ? s : ""; }

}  // namespace

// Calls the object directly on the calling thread, without Call or CallVoid, so no text is copied
// and nothing is queued.
OI_EXPORT void oi_SetCurrentLineNumber(int line, const char *library) {
    orvApplication->SetCurrentLineNumber(line, library);
}

OI_EXPORT void oi_SetMainFileName(const char *name) { orvApplication->SetMainFileName(name); }

OI_EXPORT const char *oi_CheckMessages() { return orvApplication->GetMessageString(); }

// Both texts are copied while the lambda is built, before the call crosses threads. The answer
// once the GUI is gone is 1 here, where the size queries below give 0.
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

// The rectangle is computed on the calling thread, so the queued lambda holds finished values. The
// function returns without waiting for the window to open.
OI_EXPORT void oi_OpenWindow(double x1, double y1, double x2, double y2, const char *id, const char *title) {
    OrvInterface *a = orvApplication;
    a->CallVoid(
        [a, r = frame(x1, y1, x2, y2), i = text(id), t = text(title)]() { a->OpenWindow(r, i.c_str(), t.c_str()); });
}

// Unlike opening, closing returns a value, so the caller waits for it.
OI_EXPORT int oi_CloseWindow(const char *id) {
    OrvInterface *a = orvApplication;
    return a->Call([a, i = text(id)]() { return a->CloseWindow(i.c_str()); }, 0);
}

// The four numbered variants reach overloads of one method, WindowSet. The captured types pick the
// overload: here three texts, then three ints, two doubles, or the option and id alone.
OI_EXPORT void oi_WindowSet1(const char *option, const char *value, const char *id) {
    OrvInterface *a = orvApplication;
    a->CallVoid(
        [a, o = text(option), v = text(value), i = text(id)]() { a->WindowSet(o.c_str(), v.c_str(), i.c_str()); });
}

OI_EXPORT void oi_WindowSet2(const char *option, int r, int g, int b, const char *id) {
    OrvInterface *a = orvApplication;
    a->CallVoid([a, o = text(option), r, g, b, i = text(id)]() { a->WindowSet(o.c_str(), r, g, b, i.c_str()); });
}

OI_EXPORT void oi_WindowSet3(const char *option, double x, double y, const char *id) {
    OrvInterface *a = orvApplication;
    a->CallVoid([a, o = text(option), x, y, i = text(id)]() { a->WindowSet(o.c_str(), x, y, i.c_str()); });
}

OI_EXPORT void oi_WindowSet4(const char *option, const char *id) {
    OrvInterface *a = orvApplication;
    a->CallVoid([a, o = text(option), i = text(id)]() { a->WindowSet(o.c_str(), i.c_str()); });
}

OI_EXPORT void oi_WindowShow(const char *id) {
    OrvInterface *a = orvApplication;
    a->CallVoid([a, i = text(id)]() { a->WindowShow(i.c_str()); });
}

OI_EXPORT void oi_WindowHide(const char *id) {
    OrvInterface *a = orvApplication;
    a->CallVoid([a, i = text(id)]() { a->WindowHide(i.c_str()); });
}

OI_EXPORT void oi_WindowClear(const char *id) {
    OrvInterface *a = orvApplication;
    a->CallVoid([a, i = text(id)]() { a->WindowClear(i.c_str()); });
}

// The fallback is -1, so a GUI that is gone does not read as a plain 0.
OI_EXPORT int oi_WindowGet(const char *id, const char *option) {
    OrvInterface *a = orvApplication;
    return a->Call([a, i = text(id), o = text(option)]() { return a->WindowGet(i.c_str(), o.c_str()); }, -1);
}
