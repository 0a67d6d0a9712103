// Placeholder definitions until this part of the interpreter is built.
#pragma GCC diagnostic ignored "-Wunused-parameter"
#include "orv.h"

void jump(Command *cmd) { error(ERROR, "not implemented yet"); }
void myreturn(Command *cmd) { error(ERROR, "not implemented yet"); }
void require(Command *cmd) { error(ERROR, "not implemented yet"); }
void numparam(Command *cmd) { error(ERROR, "not implemented yet"); }
void retval(Command *cmd) { error(ERROR, "not implemented yet"); }
void function_or_array(Command *cmd) { error(ERROR, "not implemented yet"); }
void compile(Command *cmd) { error(ERROR, "not implemented yet"); }
void execute(Command *cmd) { error(ERROR, "not implemented yet"); }
void decide(Command *cmd) { error(ERROR, "not implemented yet"); }
void skipper() { error(ERROR, "not implemented yet"); }
void findnop() { error(ERROR, "not implemented yet"); }
void skiponce(Command *cmd) { error(ERROR, "not implemented yet"); }
void resetskiponce(Command *cmd) { error(ERROR, "not implemented yet"); }
void startfor(Command *cmd) { error(ERROR, "not implemented yet"); }
void forcheck(Command *cmd) { error(ERROR, "not implemented yet"); }
void forincrement(Command *cmd) { error(ERROR, "not implemented yet"); }
void switch_compare(Command *cmd) { error(ERROR, "not implemented yet"); }
void next_case(Command *cmd) { error(ERROR, "not implemented yet"); }
void mybreak(Command *cmd) { error(ERROR, "not implemented yet"); }
void mycontinue(Command *cmd) { error(ERROR, "not implemented yet"); }
void push_switch_mark(Command *cmd) { error(ERROR, "not implemented yet"); }
void clean_switch_mark(Command *cmd) { error(ERROR, "not implemented yet"); }
