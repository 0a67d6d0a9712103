// Shared definitions of the interpreter core: the records every part of the
// interpreter passes around, the global state, and the entry points of each
// subsystem. The interpreter is plain procedural code over global state that
// only the interpreter thread touches.
#pragma once

#include <cstddef>
#include <cstdio>
#include <ctime>

// ---------------------------------------------------------------------------
// Limits and constants

constexpr int STRING_BUFFER_SIZE = 10000;  // size of `string` and `errorstring`
constexpr int MAX_DIMENSIONS = 10;         // dimensions of an array
constexpr int MAX_STREAMS = 124;           // streams 1 to 124
constexpr int STDIO_STREAM = 1234;         // the console as selected stream
constexpr const char *ORV_VERSION = "1.0";

// A number as an int: truncated toward zero, NaN giving 0 and values beyond
// the int range saturating, so that no conversion is ever undefined.
inline int saturating_int(double x) {
    if (x != x) return 0;
    if (x >= 2147483647.0) return 2147483647;
    if (x <= -2147483648.0) return -2147483647 - 1;
    return static_cast<int>(x);
}

// Severity levels of diagnostics; lower is more severe.
enum { FATAL = 0, ERROR = 1, INFO = 2, DUMP = 3, WARNING = 4, NOTE = 5, DEBUG = 6 };

// Phases of the process (`program_state`).
enum { psSTARTING = 0, psINITIALISED = 1, psCOMPILING = 2, psRUNNING = 3, psFINISHED = 4 };

// Why the run loop stopped (`endreason`).
enum { erNONE = 0, erERROR = 1, erEXIT = 2, erEND = 3 };

// Value stack entry types; 10 to 12 are only ever expected, never stored.
enum {
    stGOTO = 0,
    stSTRING = 1,
    stSTRINGARRAYREF = 2,
    stNUMBER = 3,
    stNUMBERARRAYREF = 4,
    stLABEL = 5,
    stRETADD = 6,
    stRETADDCALL = 7,
    stFREE = 8,
    stROOT = 9,
    stANY = 10,
    stSTRING_OR_NUMBER = 11,
    stSTRING_OR_NUMBER_ARRAYREF = 12,
    stSWITCH_MARK = 13,
    stSWITCH_STRING = 14,
    stSWITCH_NUMBER = 15,
    stFOR_FIRST_PASS = 16,  // mark of a for loop's first pass (below its start, limit and step)
};

// Symbol types.
enum { sySTRING = 0, syNUMBER = 1, syFREE = 2, syARRAY = 3 };

// Command types, in the order of core/commands.def (with the traits of each
// type: core/command_table.h). `cEXECUTE2` is the command of `execute$`.
enum CommandType {
#define COMMAND(type, ...) type,
#include "commands.def"
#undef COMMAND
};
// The types the compiler makes; cFUSED, the fast path's own, lies above them.
constexpr int COMMAND_TYPES = cLAST_COMMAND + 1;

// Built-in function kinds of `cFUNCTION`, in the order of core/functions.def.
// The kind also tells how many arguments are popped: see `function_arg_count`.
enum FunctionKind {
#define FUNCTION(kind, ...) kind,
#include "functions.def"
#undef FUNCTION
    FUNCTION_KINDS
};

// ---------------------------------------------------------------------------
// Records

struct Command;
struct SubFrame;

// One source file: the main program or an imported library.
struct Library {
    char *path;  // file path as opened (a bound program: the library's name)
    int path_length;
    char *name;  // short name: "main" or the file name up to its first '.'
    int name_length;
    int line;               // line to resume at when the parser returns here
    Command *first_data;    // first `data` command of this library
    Command *current_data;  // current `read` position
    Library *next;
};

// One compiled command; the program is a doubly linked list of these.
struct Command {
    // Laid out without padding (a program has a command per operand and
    // operator), the fields every executor reads first.
    int type;
    int serial;
    int count;
    int aux;
    Command *prev;
    Command *next;
    void *data;              // owned main operand
    void *symbol;            // cache of what the command resolved by name
    Command *target;         // resolved jump destination
    char *name;              // the name given to add_command (kept once per text), or null
    Command *next_named;     // chain of named commands
    Command *next_in_chain;  // chain of labels/subroutines or documentation lines
    Library *library;
    // The subroutine of a command with a frame slot (and of its PUSHSYMLIST
    // and CLEARREFS), and the count of its CLEARREFS when the command last
    // reached its variable through the slot.
    SubFrame *frame;
    int line;
    int switch_id;
    // Set before the run: the frame slot of the subroutine local this
    // command names, or a PUSHSYMLIST's number of slots; -1 for none.
    int frame_slot;
    unsigned seen;
    // The storage of the global variable a command of a subroutine names,
    // when no local of the subroutine can have its name: found once and
    // taken again after each CLEARREFS instead of searching by name.
    void *global;
};

// One entry of the value stack. The stack grows towards `prev`.
struct StackEntry {
    int type;
    StackEntry *prev;
    StackEntry *next;
    void *data;  // owned text or label name, lent array name; or a return command
    double value;
    // A text block an earlier string of this node left (null if none), kept
    // for the next string pushed here: steady string work reuses blocks
    // instead of allocating one per push.
    char *spare;
    size_t spare_room;  // bytes the spare block holds
    // The text whose length `length` is (null: none measured). It counts
    // only while it is still `data`: whatever moves or replaces the text
    // without push leaves it stale, and a stale one is simply not used.
    const void *measured;
    size_t length;
};

// One variable or array.
struct Symbol {
    int type;
    Symbol *link;  // the symbol this one stands for (statics, array parameters)
    Symbol *next;
    char *name;     // qualified name, owned
    void *pointer;  // string text (owned, null until assigned) or Array block
    double value;
};

struct FrameShape;

// One list of symbols: the global list at the bottom, one per active call.
struct SymbolList {
    Symbol *first;
    Symbol *last;
    SymbolList *inner;
    SymbolList *outer;
    // The subroutine's locals by frame slot (null until made), so that its
    // commands reach them without a search.
    Symbol **slots;
    int slot_count;
    int slot_room;
    // A call's list made whole at once is kept, with its parameters, for
    // the next call of the same subroutine.
    FrameShape *shape;
    Symbol *own_last;  // its last first local, parameter or numparams
    SubFrame *owner;   // the subroutine whose call this is
};

// What the run knows of a subroutine with frame slots.
struct SubFrame {
    unsigned clears;    // CLEARREFS run (or skipped) in its calls so far
    int entry_slots;    // slots filled before the body runs: numparams, the parameters, the first locals
    FrameShape *shape;  // the entry when a call can make the frame at once
};

// An array of numbers or strings. Bounds are stored last dimension first.
struct Array {
    int bounds[MAX_DIMENSIONS];
    int dimensions;
    void *elements;  // double[] or char*[]
    char kind;       // 'd' numeric, 's' string
};

// ---------------------------------------------------------------------------
// Diagnostics (core/error.cpp) and memory (core/memory.cpp)

extern int infolevel;
extern int errorlevel;
extern int debug_count, note_count, warning_count, error_count;
extern int program_state;
extern int endreason;
extern int exitcode;
extern char *string;       // shared 10000-byte scratch buffer for messages
extern char *errorstring;  // last stream error text
extern int errorcode;      // last stream error number

void error(int level, const char *message);
void error_with_line(int level, const char *message, int line);
// printf-style shorthand: formats into `string` (cut at its size) and reports.
void errorf(int level, const char *format, ...) __attribute__((format(printf, 2, 3)));
// Formats into `string`, never beyond its size; returns `string`.
char *fmt(const char *format, ...) __attribute__((format(printf, 1, 2)));
void *my_malloc(size_t size);
void *my_realloc(void *block, size_t size);
void my_free(void *block);
// A block that is never released (commands and their operands), carved
// without a header of its own; 8-byte aligned.
void *my_permanent(size_t size);
// The bytes a block of my_malloc can hold (at least what was asked for).
size_t my_usable_size(void *block);
size_t my_block_room(void *block);  // my_usable_size, for callers that may inline it
char *my_strdup(const char *text);
char *my_strndup(const char *text, size_t n);
const char *my_strerror(int code);
void dump_sub(int flag);
void do_error(Command *cmd);

// ---------------------------------------------------------------------------
// Driver (core/main.cpp)

extern char *interpreter_path;
extern int is_bound;
extern FILE *bound_program;
extern char *main_file_name;
extern char *progname;
extern int interactive;
extern char *explicit_program;  // text given with -execute
extern char *to_bind;
extern int check_compat;
extern int enterkeyflag;
// -plain: every command runs through its own executor (no fused runs, no
// fast paths); the trace runs this way too.
extern bool plain_engine;
extern int print_docu, hold_docu;
extern char library_path[200];
// The library folder used when -librarypath gives none: lib/orv beside the
// executable's bin folder when there is one (an installed, perhaps moved orv),
// else the folder this build installs to. Worked out at the first call.
const char *library_default();
// The folder searched for libraries: -librarypath's, else library_default().
const char *library_folder();
extern int orvargc;
extern char **orvargv;
extern int in_wait_child;         // this process is a helper forked by `wait`
extern time_t compilation_start;  // when compilation began (time$ counts from it)

// Compiles the program, then runs it through run_interpreter; never returns.
[[noreturn]] void mmain(int argc, char **argv);
// Runs `body`, the run of the compiled program, which ends the process: on
// the calling thread when the program can never use the GUI, else on the
// interpreter thread, while the calling (main) thread serves the GUI.
[[noreturn]] void run_interpreter(void (*body)());
void initialize();
[[noreturn]] void end_it();
void signal_handler(int sig);
char *find_interpreter(const char *name);
// The folder holding the executable ("" when its path has none), worked out
// at the first call: few programs ask, and resolving the path takes time.
const char *application_folder();
char *readSignature(int argc, char **argv);

// ---------------------------------------------------------------------------
// Bound programs and documentation (core/bind.cpp)

extern Command *docuhead;
extern Command *docutail;
extern int docucount;
int isbound();
int mybind(const char *output);
void create_docu(const char *text);
void create_docu_array();
void print_documentation();  // documentation mode of the run loop

// ---------------------------------------------------------------------------
// Command list and run loop (core/commands.cpp)

extern Command *cmdroot;
extern Command *cmdhead;
extern Command *lastcmd;
extern Command *current;
extern Command *lastref;
extern Command *firstref;
extern int commandcount;

Command *add_command(int type, const char *name);
void run_it();
void std_diag(const char *label, int type, const char *name);
// The name of a command type in the trace; "???" for a number no type has.
const char *trace_name(int type);
// Reports a command type that has no executor (the table's bounds, which
// the compiler never makes, and GUI statements not built yet).
void not_implemented(Command *cmd);
void init_commands();

// ---------------------------------------------------------------------------
// Value stack (core/stack.cpp)

extern StackEntry *stackroot;
extern StackEntry *stackhead;
extern int labelcount;

void init_stack();
StackEntry *push();
StackEntry *pop(int expected);
void swap();
void duplicate();
const char *stack_type_name(int type);
void pushdbl(Command *cmd);
void pushstr(Command *cmd);
void pushstrptr(Command *cmd);
void negate();
void dblbin(Command *cmd);
void push_number(double value);      // push a number entry
void push_string(const char *text);  // push a copy of text
void push_string_owned(char *text);  // push text allocated with my_malloc, taking ownership
// The same with the text's length known: it is recorded in the entry.
void push_string_n(const char *text, size_t length);
void push_string_owned_n(char *text, size_t length);
// A text no longer needed (my_malloc'd or null): kept as the spare block of
// the node above the top, or freed.
void drop_text(char *text);
// A string variable's own text lent to the built-in function that reads it
// next (see builtins/lent_arguments.cpp): the entry holds no data of its
// own, so the stack never releases the text; `measured` points at it and
// `length` is LENT_LENGTH. lent_string gives the text of such an entry,
// null for any other.
constexpr size_t LENT_LENGTH = ~static_cast<size_t>(0);
void push_lent_string(const char *text);
const char *lent_string(const StackEntry *entry);
// `aux` of a PUSHSTRSYM and of the cFUNCTION it lends its text to.
constexpr int LEND_TEXT = 'L';
// Marks the string variables read by the built-in function right after
// them, before the run; unlend_string_arguments takes the marks off again.
void lend_string_arguments();
void unlend_string_arguments();
// Turns a popped or top string entry into a number, its text dropped.
void string_entry_to_number(StackEntry *entry, double value);
Command *create_pushdbl(double value);
Command *create_pushstr(const char *text);
Command *create_dblbin(char op);
void pushlabel();
void poplabel();
void pushgoto();
void popgoto();
void storelabel();
void matchgoto();
void pushname(const char *name);

// ---------------------------------------------------------------------------
// Symbols and variables (core/symbol.cpp)

extern SymbolList *symroot;
extern SymbolList *symhead;

// How get_sym searches the symbol lists, and what it does when the name is
// not found there.
enum SymbolSearch {
    gsFIND = 0,            // the innermost list, then the global list; null
    gsFIND_IN_CALLER = 1,  // the caller's list (below the innermost), then the global list; null
    gsMAKE_LOCAL = 2,      // the innermost list; made there
    gsMAKE_GLOBAL = 3,     // the innermost list, then the global list; made in the global list
    gsFIND_LOCAL = 4,      // the innermost list; null
};
Symbol *get_sym(const char *name, int type, SymbolSearch mode);
// Keeps the global array an element command of a subroutine found, when no
// call of the subroutine can have an array of its name.
void keep_global_array(Command *cmd, Symbol *symbol);
Symbol *create_symbol(int type, const char *name);
void link_symbols(Symbol *symbol, Symbol *target);
void pushsymlist();
// The symbol list of a subroutine call, with room for its frame slots.
void pushsymlist_for(Command *cmd);
void popsymlist();
void freesym(Symbol *symbol);
void clearrefs(Command *cmd);
void makelocal(Command *cmd);
void makestatic(Command *cmd);
// The local of a command's name in the current symbol list, made if missing.
Symbol *local_symbol(Command *cmd, int type);
void pushdblsym(Command *cmd);
void popdblsym(Command *cmd);
void pushstrsym(Command *cmd);
void popstrsym(Command *cmd);
void dump_sym();
char *dotify(const char *name, int add_sub);  // static buffer: copy the result
char *strip(const char *name);                // static buffer

// ---------------------------------------------------------------------------
// Labels, jumps, subroutines (core/flow.cpp) and structured flow

extern Command *labelroot;
extern Command *labelhead;
Command *create_goto(const char *name);
Command *create_gosub(const char *name);
Command *create_call(const char *name);
Command *create_label(const char *name, int type);  // type cLABEL or cUSER_FUNCTION
Command *create_sublink(const char *name);
Command *create_endfunction();
Command *search_label(const char *name, int flags);
void jump(Command *cmd);
// A resolved call of a subroutine (QCALL): its frame made at once where it
// can be, else the plain entry with its arguments reshuffled.
void quick_call(Command *cmd);
// A resolved gosub (QGOSUB): its return address pushed, on to its label.
void quick_gosub(Command *cmd);
void myreturn(Command *cmd);
void require(Command *cmd);
void numparam(Command *cmd);
void retval(Command *cmd);
void function_or_array(Command *cmd);
void compile(Command *cmd);
void execute(Command *cmd);
void decide(Command *cmd);
void skipper(Command *cmd);
void findnop(Command *cmd);
void skiponce(Command *cmd);
void resetskiponce(Command *cmd);
void startfor(Command *cmd);
void forcheck(Command *cmd);
void forincrement(Command *cmd);
void switch_compare(Command *cmd);
void next_case(Command *cmd);
void mybreak(Command *cmd);
void mycontinue(Command *cmd);
void push_switch_mark(Command *cmd);
void clean_switch_mark(Command *cmd);

// Arrays (core/array.cpp)
void dim(Command *cmd);
void doarray(Command *cmd);
// The symbol of the array an element command (DOARRAY) names, found once
// and kept in the command's cache; null when no array of the command's kind
// has that name (doarray reports it).
Symbol *resolve_array(Command *cmd);
// Before the run: lets the element commands of subroutines that name an
// array parameter take what its ARRAYLINK found instead of searching.
void link_array_parameters();
void arraylink(Command *cmd);
void pusharrayref(Command *cmd);
void query_array(Command *cmd);
Array *create_array(char kind, int dimensions);
// Element offset of an index vector and back; indices in stored order (last
// program index first), like `bounds`.
long ind_to_off(const int *indices, const Array *array);
void off_to_ind(long offset, const Array *array, int *indices);
// Makes an array symbol (with or without a block) a one-dimensional string
// array of `elements` elements, each a fresh empty string; old elements are
// released. Returns the elements: release an element's text before replacing it.
char **resize_string_array(Symbol *symbol, int elements);
// Call helpers (core/flow.cpp): reshufflestack orders the arguments below a
// just pushed return address; count_args counts the entries above the nearest
// free entry (negated if any is not a number, -1 without a free entry).
void reshufflestack(StackEntry *entry);
int count_args(int skip_top);

// ---------------------------------------------------------------------------
// Built-in functions (builtins/)
//
// Operands the grammar stores in these commands:
//   cFUNCTION      count = function kind (fSIN, fLEFT, ...)
//   cCHANGESTRING  count = kind of the target: fLEFT, fRIGHT, fMID2 or fMID
//   cPOKE          aux = 's' string value or 'd' number value
//   cDATA          aux = 's' (data = owned text, count = its length) or 'd'
//                  (data = double block);
//                  next_in_chain = the next cDATA of the program, all libraries
//   cREADDATA      aux = kind expected, 'd' or 's'
//   cRESTORE       data (or name) = qualified label name; null or "" for a
//                  plain restore. The first run turns it into cQRESTORE with
//                  target = the data position found.
//   cEXCEPTION     count = 1 for `on interrupt break`, 0 for `on interrupt continue`

void function(Command *cmd);
int function_arg_count(int kind);
void boole(Command *cmd);
void dblrelop(Command *cmd);
void strrelop(Command *cmd);
void logical_shortcut(Command *cmd);
void concat();
void changestring(Command *cmd);
void glob(Command *cmd);
void token(Command *cmd);
void tokenalt(Command *cmd);
void poke(Command *cmd);
void exception(Command *cmd);
void restore(Command *cmd);
void readdata(Command *cmd);
void mywait();
void mybell();
// Number formatting (builtins/format.cpp): the whole text of x under format,
// allocated with my_malloc (the caller owns it); sep null or its first two
// characters replace ',' and '.' of a picture format. Null when the format
// is not valid; report_bad_format then says why.
char *myformat(double x, const char *format, const char *sep);
void report_bad_format(const char *format);
// The decimal form of %ld, into at least 24 bytes.
void format_integer(char *out, long value);
// The form of "%g" (NaN and infinities included), into `room` bytes.
void format_g(char *out, size_t room, double x);
// The number strtod reads at the start of text, with the same end
// (builtins/number_parse.cpp); end may be null.
double text_to_number(const char *text, const char **end);
// The exact quick part of text_to_number alone: false when strtod must decide.
bool plain_decimal_number(const char *text, double *value, const char **end);

// ---------------------------------------------------------------------------
// Streams, print and input (io/)
//
// Operands the grammar stores in these commands:
//   cPRINT      aux = print kind: 'd' number, 's' string, 'n' newline, 't' tab,
//               'u' number using a format, 'U' format and separator string
//   cREAD       aux = value kind 'd' or 's'; count = 1 for `line input`, 0 for `input`
//   cOPEN       count = argument pattern: 1 stream number given, 2 mode given (3 both)
//   cPOKEFILE   aux = 'S' string or 'D' number
//   cPUSHSTREAM count = 1 for reading, 0 for writing
//   cONESTRING  data = the text (owned)
// cSEEK (mode "begin") and cSEEK2 (mode on the stack) differ by type only.

extern int read_controls;  // deliver control characters read by input (peek/poke "read_controls")
extern int currstr;        // selected stream: > 0 reading, < 0 writing, +-1234 the console

void myopen(Command *cmd);
void checkopen();
void myclose();
void push_switch(Command *cmd);
void pop_switch();
void myseek(Command *cmd);
void testeof(Command *cmd);
void pokefile(Command *cmd);
void print(Command *cmd);
void myread(Command *cmd);
void onestring(const char *text);
void chkprompt();
void init_streams();
double peekfile(int stream);  // peek(#n): next byte 0-255, -1 at end of file
double mytell(int stream);    // tell(#n): byte offset of an open stream
int badstream(int stream, int code);
void myswitch(int stream);
// Output that could not be written. Every failed write, flush or close of a
// stream or of standard output is reported here, with the system's reason,
// and ends the run with status 1.
[[gnu::cold]] void write_failed(FILE *file, int code);
// Writes n bytes, or flushes; false (reported) when they could not be written.
bool write_output(FILE *file, const char *bytes, size_t n);
bool flush_output(FILE *file);
// At the end of the run: flushes every open stream and standard output.
void flush_all_output();
// Flushes standard output inside a report, where no further report may
// start; a failure is reported by the next checked flush.
void flush_console_quietly();
// Output to regular files (streams, and standard output when it is one) is
// held in their buffers between print statements; it is written out at the
// latest 100 ms after its first byte, and at once by sync_output, which
// every point where the program or another process can look at it calls
// first (reads, positioning, open and close, system, waits, messages on
// standard error, the GUI).
bool output_held();
void write_held_output();
inline void sync_output() {
    if (output_held()) write_held_output();
}

// Terminal screen (io/screen.cpp)
// cCOLOUR carries its operand in aux: 0 reset, 1 reverse, 2 foreground,
// 3 foreground and background (the colour names are on the stack).
// Set by the first `clear screen`: from then on console output goes through
// curses, and diagnostics and system() switch the terminal to shell mode and back.
extern int screen_active;
void mymove();
void clearscreen();
void colour(Command *cmd);
void putchars();
void init_keynames();
void screen_to_shell();    // switch the terminal to shell mode (before diagnostics)
void screen_to_program();  // and back to the program's curses mode
void end_screen();         // leave curses mode for good
// Shows text on the terminal (in shell mode) and waits for RETURN; the
// prompts of the end of the run while the screen is active.
void screen_prompt(const char *text);
// inkey$(t): the name of the next key, waiting t seconds (t < 0: no limit);
// "" on time-out. The result is allocated with my_malloc; the caller owns it.
char *inkey(double timeout);
// getscreen$(x1, y1, x2, y2): the screen text of a rectangle, owned by the caller.
char *getchars(int x1, int y1, int x2, int y2);
// peek("screenwidth") / peek("screenheight"): COLS and LINES, 0 before `clear screen`.
int screen_width();
int screen_height();
// Console output and input of print and input while `screen_active` is set:
void screen_output(const char *text);          // add text at the cursor, refresh
void screen_newline();                         // to column 0 of the next row, scrolling at the bottom
void screen_readline(char *buffer, int size);  // read a line (at most size-2 bytes, no line feed)

// ---------------------------------------------------------------------------
// Front end (frontend/): the scanner, the grammar, library import, and every
// compile-time creator of commands.

Command *create_function(int kind);
Command *create_dblrelop(char op);
Command *create_strrelop(char op);
Command *create_boole(char op);
Command *create_break_mark(int switch_delta, int loop_delta);
Command *create_clean_switch_mark(int keep, int to_return);
Command *create_dim(const char *name, char kind);
Command *create_doarray(const char *name, int mode);
Command *create_arraylink(const char *name, int type);
Command *create_pusharrayref(const char *name, int type);
Command *create_retval(int supplied, int declared);
Command *create_numparam();
Command *create_require(int type);
Command *create_execute(int string_function);
void push_switch_id();
void pop_switch_id();
int get_switch_id();  // id of the innermost switch being compiled, 0 if none
int get_switch_depth();
void report_missing(int level, const char *message);
extern char *current_function;  // qualified name of the subroutine being compiled

extern int yylineno;
extern Library *currlib;
extern int inlib;
extern Library *libfile_chain[100];
extern int libfile_chain_length;
extern int yydebug;

int yyparse();
void open_main(FILE *file, const char *text, const char *name);
void open_string(const char *text);
void switchlib();

// ---------------------------------------------------------------------------
// GUI bridge (gui/bridge/)

// Executes a GUI command (the rows of gui/bridge/gui_commands.def).
void gui_command(Command *cmd);
// Evaluates a GUI query kind of cFUNCTION; pops its arguments and pushes the result.
void gui_function(Command *cmd, int kind);
// True for the kinds of cFUNCTION that gui_function evaluates.
bool is_gui_function(int kind);
// True when a command of the compiled program can start the GUI.
bool program_may_use_gui();
// Waits until the GUI has done every operation issued so far (at once when it
// is not running); a failed one stops the program.
void gui_sync();
extern int winopened;
// Ends the process with `code`; quits the GUI first when it was started.
[[noreturn]] void process_exit(int code);
