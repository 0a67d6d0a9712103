// Placeholder definitions until this part of the interpreter is built.
#pragma GCC diagnostic ignored "-Wunused-parameter"
#include "orv.h"

int yylineno = 0;
Library *currlib = nullptr;
int inlib = 0;
// Same length as MAX_LIBRARIES, the bound append_to_chain checks before storing.
Library *libfile_chain[100] = {};
int libfile_chain_length = 0;
int yydebug = 0;
// 0 is also yacc's success result, so only the error report tells a caller that nothing was
// parsed.
int yyparse() { error(ERROR, "not implemented yet"); return 0; }
void open_main(FILE *file, const char *text, const char *name) { error(ERROR, "not implemented yet"); }
void open_string(const char *text) { error(ERROR, "not implemented yet"); }
void switchlib() { error(ERROR, "not implemented yet"); }
char *current_function = nullptr;
Command *labelroot = nullptr;
Command *labelhead = nullptr;
Command * create_goto(const char *name) { error(ERROR, "not implemented yet"); return nullptr; }
Command * create_gosub(const char *name) { error(ERROR, "not implemented yet"); return nullptr; }
Command * create_call(const char *name) { error(ERROR, "not implemented yet"); return nullptr; }
Command * create_label(const char *name, int type) { error(ERROR, "not implemented yet"); return nullptr; }
Command * create_sublink(const char *name) { error(ERROR, "not implemented yet"); return nullptr; }
Command * create_endfunction() { error(ERROR, "not implemented yet"); return nullptr; }
Command * search_label(const char *name, int flags) { error(ERROR, "not implemented yet"); return nullptr; }
// Reports no error, and repeated calls all yield the same id.
int get_switch_id() { return 0; }
