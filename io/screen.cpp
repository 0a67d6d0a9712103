// Placeholder definitions until this part of the interpreter is built.
#pragma GCC diagnostic ignored "-Wunused-parameter"
#include "orv.h"

int curinized = 0;
void mymove() { error(ERROR, "not implemented yet"); }
void clearscreen() { error(ERROR, "not implemented yet"); }
void colour(Command *cmd) { error(ERROR, "not implemented yet"); }
void putchars() { error(ERROR, "not implemented yet"); }
void init_keynames() { }
void screen_to_shell() { }
void screen_to_program() { }
void end_screen() { }
void screen_output(const char *text) { }
void screen_newline() { }
void screen_readline(char *buffer, int size) { if (size > 0) buffer[0] = '\0'; }
