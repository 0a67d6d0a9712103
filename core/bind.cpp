// Placeholder definitions until this part of the interpreter is built.
#pragma GCC diagnostic ignored "-Wunused-parameter"
#include "orv.h"

Command *docuhead = nullptr;
Command *docutail = nullptr;
int docucount = 0;
int isbound() { return 0; }
int mybind(const char *output) { error(ERROR, "not implemented yet"); return 0; }
void create_docu(const char *text) { error(ERROR, "not implemented yet"); }
void create_docu_array() { }
void print_documentation() { error(ERROR, "not implemented yet"); }
