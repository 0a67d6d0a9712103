// The desktop services kept by the bridge (desktop.cpp).
#pragma once

#include <string>

struct Command;

// Executes the desktop statements written by hand; false for other commands.
bool desktop_command(Command *cmd);
// Evaluates the desktop functions written by hand; false for other kinds.
bool desktop_function(Command *cmd, int kind);

// The catalogue's translation of `text`, or `text` itself. The result stays
// valid until the next language file is loaded.
const char *translation_of(const char *text);
// `text` split at ":" (empty pieces dropped), each piece translated, joined with ":".
std::string translate_pieces(const char *text);
// Adds the translations of a language file to the catalogue; false (after a
// warning) when the file cannot be used.
bool load_language_file(const char *name);
