// The flat functions of views and drawing.
#include <QRect>
#include <chrono>
#include <string>
#include <thread>

#include "OrvInterface.h"
#include "oi.h"

namespace {

// A truncated, clamped rectangle for the operations that place widgets; the drawing functions
// below pass their doubles on untouched. With y1 = 20 and y2 = 5 the height is 0, and an infinite
// edge stops at 1000000.
QRect frame(double x1, double y1, double x2, double y2) {
    auto px = [](double v) { return v != v ? 0 : static_cast<int>(std::clamp(v, -1e6, 1e6)); };
    return QRect(px(x1), px(y1), std::max(0, px(x2) - px(x1)), std::max(0, px(y2) - px(y1)));
}

// A null pointer becomes an empty text, so the lambdas can call c_str() without testing.
std::string text(const char *s) { return s ? s : ""; }

// Polling waits a little first, so that a polling loop does not spin.
void pollPause() { std::this_thread::sleep_for(std::chrono::milliseconds(20)); }

}  // namespace

// The rectangle and both names are evaluated into the lambda's own members before it is queued, so
// nothing in it refers to the caller's arguments when it runs.
OI_EXPORT void oi_View(double x1, double y1, double x2, double y2, const char *id, const char *view) {
    OrvInterface *a = orvApplication;
    a->CallVoid([a, r = frame(x1, y1, x2, y2), i = text(id), v = text(view)]() { a->View(r, i.c_str(), v.c_str()); });
}

OI_EXPORT void oi_BoxView(double x1, double y1, double x2, double y2, const char *id, const char *label, int border,
                          const char *view) {
    OrvInterface *a = orvApplication;
    a->CallVoid([a, r = frame(x1, y1, x2, y2), i = text(id), l = text(label), border, v = text(view)]() {
        a->BoxView(r, i.c_str(), l.c_str(), border, v.c_str());
    });
}

// Coordinates stay doubles all the way to the method: there is no rounding to pixels or limiting
// of range at this level, unlike the rectangle of a view.
OI_EXPORT void oi_DrawText(double x, double y, const char *s, const char *view) {
    OrvInterface *a = orvApplication;
    a->CallVoid([a, x, y, t = text(s), v = text(view)]() { a->DrawText(x, y, t.c_str(), v.c_str()); });
}

OI_EXPORT void oi_DrawRect(double x1, double y1, double x2, double y2, const char *view) {
    OrvInterface *a = orvApplication;
    a->CallVoid([a, x1, y1, x2, y2, v = text(view)]() { a->DrawRect(x1, y1, x2, y2, v.c_str()); });
}

// The method takes a second argument that the flat function does not offer; it is fixed to false
// here.
OI_EXPORT void oi_DrawClear(const char *view) {
    OrvInterface *a = orvApplication;
    a->CallVoid([a, v = text(view)]() { a->DrawClear(v.c_str(), false); });
}

OI_EXPORT void oi_DrawDot(double x, double y, const char *view) {
    OrvInterface *a = orvApplication;
    a->CallVoid([a, x, y, v = text(view)]() { a->DrawDot(x, y, v.c_str()); });
}

OI_EXPORT void oi_DrawLine(double x1, double y1, double x2, double y2, const char *view) {
    OrvInterface *a = orvApplication;
    a->CallVoid([a, x1, y1, x2, y2, v = text(view)]() { a->DrawLine(x1, y1, x2, y2, v.c_str()); });
}

OI_EXPORT void oi_DrawCircle(double x, double y, double r, const char *view) {
    OrvInterface *a = orvApplication;
    a->CallVoid([a, x, y, r, v = text(view)]() { a->DrawCircle(x, y, r, v.c_str()); });
}

OI_EXPORT void oi_DrawEllipse(double x, double y, double rx, double ry, const char *view) {
    OrvInterface *a = orvApplication;
    a->CallVoid([a, x, y, rx, ry, v = text(view)]() { a->DrawEllipse(x, y, rx, ry, v.c_str()); });
}

// The default copy capture takes the object pointer and all eight coordinates. The view name needs
// its own initialiser, because a default capture would copy only the pointer and not the
// characters.
OI_EXPORT void oi_DrawCurve(double x1, double y1, double x2, double y2, double x3, double y3, double x4, double y4,
                            const char *view) {
    OrvInterface *a = orvApplication;
    a->CallVoid([=, v = text(view)]() { a->DrawCurve(x1, y1, x2, y2, x3, y3, x4, y4, v.c_str()); });
}

OI_EXPORT void oi_DrawSet1(const char *font, const char *view) {
    OrvInterface *a = orvApplication;
    a->CallVoid([a, f = text(font), v = text(view)]() { a->DrawSet1(f.c_str(), v.c_str()); });
}

// Carries no view name, and neither does oi_DrawSet3: which view is affected is not decided here.
OI_EXPORT void oi_DrawSet2(int outline, const char *pattern) {
    OrvInterface *a = orvApplication;
    a->CallVoid([a, outline, p = text(pattern)]() { a->DrawSet2(outline, p.c_str()); });
}

OI_EXPORT void oi_DrawSet3(const char *option, int value) {
    OrvInterface *a = orvApplication;
    a->CallVoid([a, o = text(option), value]() { a->DrawSet3(o.c_str(), value); });
}

OI_EXPORT void oi_DropZone(const char *view) {
    OrvInterface *a = orvApplication;
    a->CallVoid([a, v = text(view)]() { a->DropZone(v.c_str()); });
}

// The result has to outlive the return, so it goes into a static buffer that the next call of this
// function overwrites. The caller must copy it before polling again.
OI_EXPORT const char *oi_GetMouseMessages(const char *view) {
    static std::string buffer;
    // The pause is taken on the calling thread before the request is made, so the GUI thread is
    // not held up by it. It limits a tight loop to about 50 polls a second.
    pollPause();
    OrvInterface *a = orvApplication;
    buffer = a->Call([a, v = text(view)]() { return a->GetMouseMessages(v.c_str()); }, std::string());
    return buffer.c_str();
}

OI_EXPORT const char *oi_KeyboardMessages(const char *view) {
    // The whole key text, however long: prefixes and a key name can pass 26 bytes.
    static std::string buffer;
    // Waiting before the call rather than after it means the answer is fresh when it is returned.
    pollPause();
    OrvInterface *a = orvApplication;
    buffer = a->Call([a, v = text(view)]() { return a->KeyboardMessages(v.c_str()); }, std::string());
    return buffer.c_str();
}

// Has its own static buffer, so its result survives calls to the two polling functions above. It
// does not pause first.
OI_EXPORT const char *oi_DrawGet3(const char *option) {
    static std::string buffer;
    OrvInterface *a = orvApplication;
    buffer = a->Call([a, o = text(option)]() { return a->DrawGet(o.c_str()); }, std::string());
    return buffer.c_str();
}

// Uses the two-coordinate overload of CreateImage, while oi_CreateImage2 passes four and gets the
// other one. Both wait for the result and answer 0 once the GUI is gone.
OI_EXPORT int oi_CreateImage(double x, double y, const char *file, const char *view) {
    OrvInterface *a = orvApplication;
    return a->Call([a, x, y, f = text(file), v = text(view)]() { return a->CreateImage(x, y, f.c_str(), v.c_str()); },
                   0);
}

OI_EXPORT int oi_CreateImage2(double x1, double y1, double x2, double y2, const char *file, const char *view) {
    OrvInterface *a = orvApplication;
    return a->Call(
        [=, f = text(file), v = text(view)]() { return a->CreateImage(x1, y1, x2, y2, f.c_str(), v.c_str()); }, 0);
}

// The fallback is 2, not the 0 of the image functions, so callers cannot treat the two kinds of
// result alike.
OI_EXPORT int oi_CreateSVG(double x1, double y1, double x2, double y2, const char *file, const char *view) {
    OrvInterface *a = orvApplication;
    return a->Call([=, f = text(file), v = text(view)]() { return a->CreateSVG(x1, y1, x2, y2, f.c_str(), v.c_str()); },
                   2);
}

// Answers -1 once the GUI is gone, which keeps that case apart from 0. There is no pause here, so
// a loop around this call is not slowed as with the message functions.
OI_EXPORT int oi_IsMouseIn(const char *view) {
    OrvInterface *a = orvApplication;
    return a->Call([a, v = text(view)]() { return a->IsMouseIn(v.c_str()); }, -1);
}

// The overload of DrawGet with three texts gives a number; the one with a single text, used by
// oi_DrawGet3, gives a string.
OI_EXPORT double oi_DrawGet1(const char *option, const char *s, const char *view) {
    OrvInterface *a = orvApplication;
    return a->Call(
        [a, o = text(option), t = text(s), v = text(view)]() { return a->DrawGet(o.c_str(), t.c_str(), v.c_str()); },
        0.0);
}

// Shares the numeric overload with oi_DrawGet1 and fills in the middle text itself.
OI_EXPORT double oi_DrawGet2(const char *option, const char *view) {
    OrvInterface *a = orvApplication;
    return a->Call([a, o = text(option), v = text(view)]() { return a->DrawGet(o.c_str(), "", v.c_str()); }, 0.0);
}
