// The flat layer between the interpreter and the GUI runtime module.
//
// The interpreter executable links no Qt: the runtime is a shared module
// (liborvgui.so) that is loaded the first time a program uses the GUI. The
// module exports `orv_gui_run` (the GUI's main loop, run on the process's main
// thread) and one `oi_` function per interface operation; the interpreter
// finds them by name. Every `oi_` function is called on the interpreter
// thread and runs its operation on the GUI thread, returning its result.
//
// Only plain C types cross this boundary. String results point into the
// module's own buffers and stay valid until the next call of the same
// function; the caller copies them.
#pragma once

#define OI_EXPORT extern "C" __attribute__((visibility("default")))

// What the interpreter hands to the module when it starts the GUI.
struct OrvGuiHost {
    int version;  // ORV_GUI_HOST_VERSION
    int argc;     // the process's arguments (for QApplication)
    char **argv;
    const char *signature;  // application signature: names the message service
    int wake_fd;            // read end of the pipe on which the interpreter sends OrvGuiRequest records
    // Called on the main thread once the GUI serves calls; `platform` is the Qt
    // platform in use, `fallback` is 1 when no display was found.
    void (*ready)(const char *platform, int fallback);
    // Called on the interpreter thread after a GUI naming error: prints `text`
    // (the error lines) and ends the process with status -1. Never returns.
    void (*stop)(const char *text);
};
constexpr int ORV_GUI_HOST_VERSION = 1;

// Records sent from the interpreter thread to the main thread over the wake pipe.
struct OrvGuiRequest {
    int kind;  // orvSTART_GUI or orvEXIT
    int code;  // exit status for orvEXIT
};
enum { orvSTART_GUI = 1, orvEXIT = 2 };

// Runs the GUI on the calling (main) thread until the interpreter asks to exit;
// returns the exit status.
OI_EXPORT int orv_gui_run(const OrvGuiHost *host);

// ---------------------------------------------------------------------------
// Application object and error reporting

OI_EXPORT void oi_SetCurrentLineNumber(int line, const char *library);
OI_EXPORT void oi_SetMainFileName(const char *name);
OI_EXPORT const char *oi_CheckMessages();
OI_EXPORT int oi_MessageSend(const char *signature, const char *text);
OI_EXPORT int oi_DesktopWidth();
OI_EXPORT int oi_DesktopHeight();
OI_EXPORT int oi_MenuHeight();
OI_EXPORT int oi_ScrollbarWidth();

// ---------------------------------------------------------------------------
// Windows

OI_EXPORT void oi_OpenWindow(double x1, double y1, double x2, double y2, const char *id, const char *title);
OI_EXPORT int oi_CloseWindow(const char *id);
OI_EXPORT void oi_WindowSet1(const char *option, const char *value, const char *id);
OI_EXPORT void oi_WindowSet2(const char *option, int r, int g, int b, const char *id);
OI_EXPORT void oi_WindowSet3(const char *option, double x, double y, const char *id);
OI_EXPORT void oi_WindowSet4(const char *option, const char *id);
OI_EXPORT void oi_WindowShow(const char *id);
OI_EXPORT void oi_WindowHide(const char *id);
OI_EXPORT void oi_WindowClear(const char *id);
OI_EXPORT int oi_WindowGet(const char *id, const char *option);

// ---------------------------------------------------------------------------
// Views and drawing

OI_EXPORT void oi_View(double x1, double y1, double x2, double y2, const char *id, const char *view);
OI_EXPORT void oi_BoxView(double x1, double y1, double x2, double y2, const char *id, const char *label, int border,
                          const char *view);
OI_EXPORT void oi_DrawText(double x, double y, const char *text, const char *view);
OI_EXPORT void oi_DrawRect(double x1, double y1, double x2, double y2, const char *view);
OI_EXPORT void oi_DrawClear(const char *view);
OI_EXPORT void oi_DrawDot(double x, double y, const char *view);
OI_EXPORT void oi_DrawLine(double x1, double y1, double x2, double y2, const char *view);
OI_EXPORT void oi_DrawCircle(double x, double y, double r, const char *view);
OI_EXPORT void oi_DrawEllipse(double x, double y, double rx, double ry, const char *view);
OI_EXPORT void oi_DrawCurve(double x1, double y1, double x2, double y2, double x3, double y3, double x4, double y4,
                            const char *view);
OI_EXPORT void oi_DrawSet1(const char *font, const char *view);
OI_EXPORT void oi_DrawSet2(int outline, const char *pattern);
OI_EXPORT void oi_DrawSet3(const char *option, int value);
OI_EXPORT void oi_DropZone(const char *view);
OI_EXPORT const char *oi_GetMouseMessages(const char *view);
OI_EXPORT const char *oi_KeyboardMessages(const char *view);
OI_EXPORT const char *oi_DrawGet3(const char *option);
OI_EXPORT int oi_CreateImage(double x, double y, const char *file, const char *view);
OI_EXPORT int oi_CreateImage2(double x1, double y1, double x2, double y2, const char *file, const char *view);
OI_EXPORT int oi_CreateSVG(double x1, double y1, double x2, double y2, const char *file, const char *view);
OI_EXPORT int oi_IsMouseIn(const char *view);
OI_EXPORT double oi_DrawGet1(const char *option, const char *text, const char *view);
OI_EXPORT double oi_DrawGet2(const char *option, const char *view);
