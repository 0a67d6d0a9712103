// Placeholder definitions until this part of the interpreter is built.
#pragma GCC diagnostic ignored "-Wunused-parameter"
#include "orv.h"

void myopen(Command *cmd) { error(ERROR, "not implemented yet"); }
void checkopen() { error(ERROR, "not implemented yet"); }
void myclose() { error(ERROR, "not implemented yet"); }
void push_switch(Command *cmd) { error(ERROR, "not implemented yet"); }
void pop_switch() { error(ERROR, "not implemented yet"); }
void myseek(Command *cmd) { error(ERROR, "not implemented yet"); }
void testeof(Command *cmd) { error(ERROR, "not implemented yet"); }
void pokefile(Command *cmd) { error(ERROR, "not implemented yet"); }
void print(Command *cmd) { error(ERROR, "not implemented yet"); }
void myread(Command *cmd) { error(ERROR, "not implemented yet"); }
void onestring(const char *text) { error(ERROR, "not implemented yet"); }
void chkprompt() { error(ERROR, "not implemented yet"); }
void init_streams() { }
