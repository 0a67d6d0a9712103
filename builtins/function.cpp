// Placeholder definitions until this part of the interpreter is built.
#pragma GCC diagnostic ignored "-Wunused-parameter"
#include "orv.h"

void function(Command *cmd) { error(ERROR, "not implemented yet"); }
int function_arg_count(int kind) { error(ERROR, "not implemented yet"); return 0; }
void boole(Command *cmd) { error(ERROR, "not implemented yet"); }
void dblrelop(Command *cmd) { error(ERROR, "not implemented yet"); }
void strrelop(Command *cmd) { error(ERROR, "not implemented yet"); }
void logical_shortcut(Command *cmd) { error(ERROR, "not implemented yet"); }
void concat() { error(ERROR, "not implemented yet"); }
void changestring(Command *cmd) { error(ERROR, "not implemented yet"); }
void glob(Command *cmd) { error(ERROR, "not implemented yet"); }
void token(Command *cmd) { error(ERROR, "not implemented yet"); }
void tokenalt(Command *cmd) { error(ERROR, "not implemented yet"); }
void poke(Command *cmd) { error(ERROR, "not implemented yet"); }
void exception(Command *cmd) { error(ERROR, "not implemented yet"); }
void restore(Command *cmd) { error(ERROR, "not implemented yet"); }
void readdata(Command *cmd) { error(ERROR, "not implemented yet"); }
void mywait() { error(ERROR, "not implemented yet"); }
void mybell() { error(ERROR, "not implemented yet"); }
