// Declarations shared by the scanner, the grammar, library import and the
// command creators of the front end.
#pragma once

#include <cstdio>

#include "orv.h"

// Scanner input buffers (defined by the generated scanner).
struct yy_buffer_state;
struct ShortCut;
typedef yy_buffer_state *YY_BUFFER_STATE;
YY_BUFFER_STATE yy_create_buffer(FILE *file, int size);
YY_BUFFER_STATE yy_scan_string(const char *text);
YY_BUFFER_STATE yy_scan_bytes(const char *bytes, int length);
void yy_switch_to_buffer(YY_BUFFER_STATE buffer);
void yy_delete_buffer(YY_BUFFER_STATE buffer);
int yylex();
extern char *yytext;
void yyerror(const char *message);

// Scanner state shared with the grammar and the source stack.
extern int fi_pending;       // one-line ifs waiting for the end of their line
extern int flex_line;        // line ends the scanner consumed
void scanner_reset_state();  // back to the normal start state for a new source
void scanner_read_lines();   // the current source is standard input shared with the program

// Source stack and libraries (library.cpp).
constexpr int SOURCE_STACK_SIZE = 5;
constexpr int MAX_LIBRARIES = 100;
extern Library *libfile_stack[SOURCE_STACK_SIZE];
extern YY_BUFFER_STATE include_stack[SOURCE_STACK_SIZE];
extern int include_stack_ptr;
extern int end_of_import;
extern int reading_bound;  // the source is the text appended to a bound executable
// The main source is being typed in: an empty line ends it. Text compiled at
// run time is not typed, even in a typed program.
extern int reading_typed;
int import_lib(const char *text);
// Set by the scanner before import_lib: the import stands alone on its line
// in the form the binder writes ("import NAME").
extern int import_line_form;
// Set by import_lib when it switched the scanner to a library file.
extern int import_opened_file;
FILE *open_library(const char *name, char **path_out, int try_plain);
Library *new_file(const char *path, const char *name);
// End of the current source: 1 and *separator set when the scanner should
// return tSEP with that value, 0 when the program source is finished.
int end_of_source(int *separator);

// Grammar state (grammar.y / create.cpp).
extern int function_type;
extern int exported;
extern int in_loop;
extern int missing_next, missing_wend, missing_until, missing_loop, missing_endif, missing_endsub;
extern int missing_next_line, missing_wend_line, missing_until_line, missing_loop_line, missing_endif_line,
    missing_endsub_line;
extern int tileol;

// Qualified name of a variable or array written in the program; the result
// is a fresh copy. `orvos$` written without a library stays unqualified,
// which is where the driver stores it.
char *qualify(const char *name);
// Qualified label name: private to the subroutine being compiled, if any.
char *qualify_label(const char *name);
// Qualified name of a static variable: private to the subroutine.
char *qualify_static(const char *name);
Command *create_simple(int type, int count, int aux);
void create_data_number(double value);
void create_data_string(const char *text);
// The next pass of a for loop over the variable `name` (qualified).
void create_for_pass(const char *name);
// A subroutine's entry, recorded as it is compiled (SubEntry): its first
// commands, each parameter (kind stNUMBER, stSTRING or an array reference,
// qualified name), the close of the list, a `local` of a number or string
// (MAKELOCAL `makelocal` of syNUMBER or sySTRING) and the end of the sub.
void create_sub_entry();
void create_sub_parameter(int kind, const char *name);
void close_sub_parameters();
void note_local(Command *makelocal, int type);
void close_sub_entry();
// The test of a case after its value, whose commands start at serial `first`.
void create_case_test(int first);
// After the left operand of an and/or (`type` cANDSHORT or cORSHORT): the
// short cut over the right operand, recorded for close_short_cut.
ShortCut *open_short_cut(int type);
// After the right operand: the label the short cut goes to and the and/or
// (`op` '&' or '|').
void close_short_cut(ShortCut *cut, char op);
