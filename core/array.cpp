// Placeholder definitions until this part of the interpreter is built.
#pragma GCC diagnostic ignored "-Wunused-parameter"
#include "orv.h"

void dim(Command *cmd) { error(ERROR, "not implemented yet"); }
void doarray(Command *cmd) { error(ERROR, "not implemented yet"); }
void arraylink(Command *cmd) { error(ERROR, "not implemented yet"); }
void pusharrayref(Command *cmd) { error(ERROR, "not implemented yet"); }
void query_array(Command *cmd) { error(ERROR, "not implemented yet"); }
Array * create_array(char kind, int dimensions) { error(ERROR, "not implemented yet"); return nullptr; }
