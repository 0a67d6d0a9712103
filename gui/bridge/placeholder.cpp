// Placeholder definitions until this part of the interpreter is built.
#pragma GCC diagnostic ignored "-Wunused-parameter"
#include "orv.h"

void gui_command(Command *cmd) { error(ERROR, "not implemented yet"); }
void gui_function(Command *cmd, int kind) { error(ERROR, "not implemented yet"); }
int winopened = 0;
