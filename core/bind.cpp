// Placeholder definitions until this part of the interpreter is built.
#pragma GCC diagnostic ignored "-Wunused-parameter"
#include "orv.h"

Command *docuhead = nullptr;
Command *docutail = nullptr;
int docucount = 0;
int isbound() { return 0; }
int mybind(const char *output) { error(ERROR, "not implemented yet"); return 0; }
void create_docu(const char *text) {
    if (inlib) return;
    Command *cmd = add_command(cDOCU, nullptr);
    cmd->data = my_strdup(text);
    if (docutail) docutail->next_in_chain = cmd; else docuhead = cmd;
    docutail = cmd;
    ++docucount;
}
void create_docu_array() { }
void print_documentation() { error(ERROR, "not implemented yet"); }
