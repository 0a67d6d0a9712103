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
// function; the caller copies them. Operations that return nothing are queued
// and done on the GUI thread in order; anything that returns a value first
// waits for the queue to be done.
#pragma once

#include "gui_table.h"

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

// Desktop services without a row of their own (DesktopOperations.cpp): the
// clipboard's text; a thread's or process's id (-1 when none); where the
// runtime finds the translation of its own texts.
OI_EXPORT const char *oi_ClipboardPaste();
OI_EXPORT int oi_ThreadGet(const char *option, const char *name);
OI_EXPORT void oi_SetTranslator(const char *(*translate)(const char *));
// Starts playing a sound file: 0 started, 1 no audio output, 2 unreadable,
// 3 no WAV or OGG file, 4 no sound backend.
OI_EXPORT int oi_SoundPlay(const char *file, int loop);
// The page setup, saved into a settings file: 0 saved, 1 cancelled, 2 the
// file cannot be written.
OI_EXPORT int oi_PrinterConfig(const char *settingsFile);

// Waits until every operation issued so far has been done; stops the program
// (status -1) when one of them failed.
OI_EXPORT void oi_Flush();

// Line `line` (from 1) of the text editor `id`: read through a cache of the
// lines that follow, valid while neither the program nor the user changes
// anything, so that reading a whole text line by line costs no wait per line.
OI_EXPORT const char *oi_TextGet3(const char *id, int line);

// ---------------------------------------------------------------------------
// One flat function per row of the operation table.

#define GUI_STATEMENT(KIND, NAME, METHOD, RESULT, NONE, CHECK, CLASS, ...) \
    OI_EXPORT ORV_RESULT_##RESULT oi_##NAME(ORV_FOR_EACH(ORV_DECL, ORV_COMMA, __VA_ARGS__));
#define GUI_QUERY GUI_STATEMENT
#include "gui_operations.def"
#undef GUI_STATEMENT
#undef GUI_QUERY
