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
constexpr const char *BUILD_PLATFORM = "i586-pc-beos";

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

// Command types. The run loop dispatches on these; the trace names live in
// `explanation`. `cEXECUTE2` is the command of `execute$`.
enum CommandType {
    cFIRST_COMMAND = 0,
    cLABEL = 1,
    cSUBLINK = 2,
    cGOTO = 3,
    cQGOTO = 4,
    cGOSUB = 5,
    cQGOSUB = 6,
    cRETURN = 7,
    cEND = 8,
    cEXIT = 9,
    cBIND = 10,
    cDECIDE = 11,
    cSKIPPER = 12,
    cNOP = 13,
    cFINDNOP = 14,
    cEXCEPTION = 15,
    cANDSHORT = 16,
    cORSHORT = 17,
    cSKIPONCE = 18,
    cRESETSKIPONCE = 19,
    cCOMPILE = 20,
    cEXECUTE = 21,
    cEXECUTE2 = 22,
    cDIM = 23,
    cFUNCTION = 24,
    cDOARRAY = 25,
    cARRAYLINK = 26,
    cPUSHARRAYREF = 27,
    cCLEARREFS = 28,
    cARRAYDIMENSION = 29,
    cARRAYSIZE = 30,
    cTOKEN = 31,
    cTOKEN2 = 32,
    cTOKENALT = 33,
    cTOKENALT2 = 34,
    cSPLIT = 35,
    cSPLIT2 = 36,
    cSPLITALT = 37,
    cSPLITALT2 = 38,
    cSTARTFOR = 39,
    cFORCHECK = 40,
    cFORINCREMENT = 41,
    cSWITCH_COMPARE = 42,
    cNEXT_CASE = 43,
    cBREAK = 44,
    cMINOR_BREAK = 45,
    cCONTINUE = 46,
    cBREAK_HERE = 47,
    cCONTINUE_HERE = 48,
    cCONTINUE_CORRECTION = 49,
    cBREAK_MARK = 50,
    cPUSH_SWITCH_MARK = 51,
    cCLEAN_SWITCH_MARK = 52,
    cDBLADD = 53,
    cDBLMIN = 54,
    cDBLMUL = 55,
    cDBLDIV = 56,
    cDBLPOW = 57,
    cNEGATE = 58,
    cPUSHDBLSYM = 59,
    cPOP = 60,
    cPOPDBLSYM = 61,
    cPUSHDBL = 62,
    cREQUIRE = 63,
    cPUSHFREE = 64,
    cMAKELOCAL = 65,
    cMAKESTATIC = 66,
    cNUMPARAM = 67,
    cCALL = 68,
    cQCALL = 69,
    cPUSHSYMLIST = 70,
    cPOPSYMLIST = 71,
    cRET_FROM_FUN = 72,
    cUSER_FUNCTION = 73,
    cRETVAL = 74,
    cEND_FUNCTION = 75,
    cFUNCTION_OR_ARRAY = 76,
    cSTRINGFUNCTION_OR_ARRAY = 77,
    cPOKE = 78,
    cPOKEFILE = 79,
    cSWAP = 80,
    cDUPLICATE = 81,
    cDOCU = 82,
    cAND = 83,
    cOR = 84,
    cNOT = 85,
    cLT = 86,
    cGT = 87,
    cLE = 88,
    cGE = 89,
    cEQ = 90,
    cNE = 91,
    cSTREQ = 92,
    cSTRNE = 93,
    cSTRLT = 94,
    cSTRLE = 95,
    cSTRGT = 96,
    cSTRGE = 97,
    cPUSHSTRSYM = 98,
    cPOPSTRSYM = 99,
    cPUSHSTR = 100,
    cCONCAT = 101,
    cPUSHSTRPTR = 102,
    cCHANGESTRING = 103,
    cGLOB = 104,
    cPRINT = 105,
    cREAD = 106,
    cRESTORE = 107,
    cQRESTORE = 108,
    cONESTRING = 109,
    cREADDATA = 110,
    cDATA = 111,
    cOPEN = 112,
    cCHECKOPEN = 113,
    cCHECKSEEK = 114,
    cCLOSE = 115,
    cPUSHSTREAM = 116,
    cPOPSTREAM = 117,
    cSEEK = 118,
    cSEEK2 = 119,
    cTESTEOF = 120,
    cWAIT = 121,
    cBELL = 122,
    cMOVE = 123,
    cCLEARSCR = 124,
    cCOLOUR = 125,
    cCHKPROMPT = 126,
    cERROR = 127,
    cPUTCHAR = 128,
    cOPENWIN = 129,
    cCLOSEWIN = 130,
    cSETLAYOUT = 131,
    cWINSET1 = 132,
    cWINSET2 = 133,
    cWINSET3 = 134,
    cWINSET4 = 135,
    cCREATEBUTTON = 136,
    cCREATEALERT = 137,
    cCREATEMENU = 138,
    cCREATETEXTCONTROL = 139,
    cCREATECHECKBOX = 140,
    cCREATERADIOBUTTON = 141,
    cWINCLEAR = 142,
    cCREATELISTBOX = 143,
    cCREATEDROPBOX = 144,
    cCREATEITEM = 145,
    cREMOVEITEM = 146,
    cCLEARITEMS = 147,
    cLOCALIZE = 148,
    cLOCALIZE2 = 149,
    cTEXT = 150,
    cTEXTEDIT = 151,
    cTEXTADD = 152,
    cTEXTSET = 153,
    cTEXTSET2 = 154,
    cTEXTCOLOR1 = 155,
    cTEXTCOLOR2 = 156,
    cTEXTSET3 = 157,
    cTEXTCLEAR = 158,
    cWINSHOW = 159,
    cWINHIDE = 160,
    cVIEW = 161,
    cBOXVIEW = 162,
    cTAB = 163,
    cSLIDER1 = 164,
    cSLIDER2 = 165,
    cSLIDER3 = 166,
    cSLIDER4 = 167,
    cSLIDER5 = 168,
    cSLIDER6 = 169,
    cOPTION1 = 170,
    cOPTION2 = 171,
    cOPTION3 = 172,
    cDROPZONE = 173,
    cTEXTCONTROL2 = 174,
    cTEXTCONTROL3 = 175,
    cTEXTCONTROL4 = 176,
    cCOLORCONTROL1 = 177,
    cCOLORCONTROL2 = 178,
    cTREEBOX1 = 179,
    cTREEBOX2 = 180,
    cTREEBOX3 = 181,
    cTREEBOX4 = 182,
    cTREEBOX5 = 183,
    cBUTTONIMAGE = 184,
    cCHECKBOXIMAGE = 185,
    cCHECKBOXSET = 186,
    cRADIOSET = 187,
    cTOOLTIP = 188,
    cTOOLTIPCOLOR = 189,
    cTREESORT = 190,
    cLISTSORT = 191,
    cFILEBOX = 192,
    cFILEBOXADD1 = 193,
    cFILEBOXADD2 = 194,
    cFILEBOXCLEAR = 195,
    cCOLUMNBOXREMOVE = 196,
    cCOLUMNBOXSELECT = 197,
    cCOLUMNBOXADD = 198,
    cDROPBOXSELECT = 199,
    cMENU2 = 200,
    cSUBMENU1 = 201,
    cSUBMENU2 = 202,
    cCLIPBOARDCOPY = 203,
    cCOLUMNBOXCOLOR = 204,
    cPRINTERCONFIG = 205,
    cCALENDAR1 = 206,
    cLISTBOXSELECT = 207,
    cLISTBOXADD1 = 208,
    cLISTBOXADD2 = 209,
    cLISTBOXREMOVE = 210,
    cSCROLLBAR = 211,
    cSCROLLBARSET1 = 212,
    cSCROLLBARSET2 = 213,
    cTREEBOX7 = 214,
    cTREEBOX8 = 215,
    cTREEBOX9 = 216,
    cTREEBOX10 = 217,
    cTREEBOX11 = 218,
    cSPLITVIEW1 = 219,
    cSPLITVIEW2 = 220,
    cSPLITVIEW3 = 221,
    cSOUNDPLAY = 222,
    cSTACKVIEW1 = 223,
    cSTACKVIEW2 = 224,
    cTEXTURL1 = 225,
    cTEXTURL2 = 226,
    cDRAWSET3 = 227,
    cSPINCONTROL1 = 228,
    cTABSET = 229,
    cSPINCONTROL2 = 230,
    cDROPBOXREMOVE = 231,
    cDROPBOXCLEAR = 232,
    cSUBMENU3 = 233,
    cMENU3 = 234,
    cCALENDAR3 = 235,
    cDOT = 236,
    cLINE = 237,
    cCIRCLE = 238,
    cDRAWTEXT = 239,
    cDRAWRECT = 240,
    cTREEBOX12 = 241,
    cOPTION4 = 242,
    cOPTION5 = 243,
    cDRAWCLEAR = 244,
    cDRAWSET1 = 245,
    cDRAWSET2 = 246,
    cDRAWELLIPSE = 247,
    cDRAWCURVE = 248,
    cLAST_COMMAND = 249,
};
constexpr int COMMAND_TYPES = 250;

// Built-in function kinds of `cFUNCTION`. The kind also tells how many
// arguments are popped: see `function_arg_count`.
enum FunctionKind {
    fRAN0 = 0,
    fDATE = 1,
    fTIME = 2,
    fGETMESSAGES = 3,
    fNUMWINDOWS = 4,
    fCLIPBOARDPASTE = 5,
    fINKEY = 7,
    fSIN = 8,
    fASIN = 9,
    fCOS = 10,
    fACOS = 11,
    fTAN = 12,
    fATAN = 13,
    fSYSTEM = 14,
    fSYSTEM2 = 15,
    fPEEK = 16,
    fPEEK2 = 17,
    fPEEKFILE = 18,
    fTELL = 19,
    fEXP = 20,
    fLOG = 21,
    fLEN = 22,
    fSTR = 23,
    fSQRT = 24,
    fSQR = 25,
    fFRAC = 26,
    fABS = 27,
    fSIG = 28,
    fRAN = 29,
    fINT = 30,
    fVAL = 31,
    fASC = 32,
    fHEX = 33,
    fBIN = 34,
    fDEC = 35,
    fUPPER = 36,
    fLOWER = 37,
    fLTRIM = 38,
    fRTRIM = 39,
    fTRIM = 40,
    fCHR = 41,
    fGETTRANSLATION = 42,
    fGETLOADFILEPANEL = 43,
    fGETSAVEFILEPANEL = 44,
    fGETMOUSEMESSAGES = 45,
    fISMOUSEIN = 46,
    fTEXTCONTROLGET = 47,
    fKEYBOARDMESSAGES = 48,
    fCOLUMNBOXCOUNT = 49,
    fCALENDAR2 = 50,
    fLISTBOXCOUNT = 51,
    fTREEBOXCOUNT = 52,
    fSTACKVIEWGET = 53,
    fSPINCONTROLGET = 54,
    fDROPBOXCOUNT = 55,
    fSLIDERGET = 56,
    fTEXTGET = 57,
    fDRAWGET3 = 58,
    fTABVIEWGET = 59,
    fDEC2 = 61,
    fATAN2 = 62,
    fLEFT = 63,
    fAND = 64,
    fOR = 65,
    fEOR = 66,
    fLOG2 = 67,
    fRIGHT = 68,
    fINSTR = 69,
    fRINSTR = 70,
    fSTR2 = 71,
    fMOD = 72,
    fMIN = 73,
    fMAX = 74,
    fPEEK3 = 75,
    fMID2 = 76,
    fGETSAVEFILEPANEL2 = 77,
    fWINDOWGETNUM = 78,
    fLISTBOXGET = 79,
    fTREEBOXGET = 80,
    fSCROLLBARGET = 81,
    fSPLITVIEWGET = 82,
    fDROPBOXGET = 83,
    fCOLORCONTROLGET = 84,
    fTEXTGET2 = 85,
    fDRAWGET2 = 86,
    fTEXTGET3 = 87,
    fMESSAGESEND = 88,
    fTHREADKILL = 89,
    fTHREADGET = 90,
    fMID = 92,
    fINSTR3 = 93,
    fRINSTR3 = 94,
    fSTR3 = 95,
    fCOLUMNBOXGET = 96,
    fDRAWGET1 = 97,
    fTEXTGET4 = 98,
    fTEXTGET5 = 99,
    fPRINTER = 100,
    fGETCHAR = 102,
    fCREATEIMAGE = 103,
    fPOPUPMENU = 104,
    fNEWALERT = 106,
    fCREATESVG = 108,
    fCREATEIMAGE2 = 109,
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
    int type;
    int serial;
    Command *prev;
    Command *next;
    void *data;              // owned main operand
    void *symbol;            // cache of what the command resolved by name
    Command *target;         // resolved jump destination
    char *name;              // copy of the name given to add_command, or null
    Command *next_named;     // chain of named commands
    Command *next_in_chain;  // chain of labels/subroutines or documentation lines
    int count;
    int aux;
    int line;
    Library *library;
    int switch_id;
    // Set before the run: the frame slot of the subroutine local this
    // command names, or a PUSHSYMLIST's number of slots; -1 for none.
    int frame_slot;
    // The subroutine of such a command (and of its PUSHSYMLIST and
    // CLEARREFS), and the count of its CLEARREFS when the command last
    // reached its variable through the slot.
    SubFrame *frame;
    unsigned seen;
};

// One entry of the value stack. The stack grows towards `prev`.
struct StackEntry {
    int type;
    StackEntry *prev;
    StackEntry *next;
    void *data;  // owned text, array name or label name; or a return command
    double value;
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
    Symbol *own_last;  // its last parameter (or numparams)
    SubFrame *owner;   // the subroutine whose call this is
};

// What the run knows of a subroutine with frame slots.
struct SubFrame {
    unsigned clears;    // CLEARREFS run (or skipped) in its calls so far
    int entry_slots;    // slots made by its entry: numparams and the parameters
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
// The bytes a block of my_malloc can hold (at least what was asked for).
size_t my_usable_size(void *block);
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
extern char library_default[200];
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
extern const char *explanation[COMMAND_TYPES];

Command *add_command(int type, const char *name);
void run_it();
void std_diag(const char *label, int type, const char *name);
void init_explanation();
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

Symbol *get_sym(const char *name, int type, int mode);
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
void myreturn(Command *cmd);
void require(Command *cmd);
void numparam(Command *cmd);
void retval(Command *cmd);
void function_or_array(Command *cmd);
void compile(Command *cmd);
void execute(Command *cmd);
void decide(Command *cmd);
void skipper();
void findnop();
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
//   cDATA          aux = 's' (data = owned text) or 'd' (data = double block);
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
// Number formatting (builtins/format.cpp): writes x under format into dest
// (a 10000-byte buffer); sep null or its first two characters replace ','
// and '.' of a picture format. Returns 0 when the format is not valid.
int myformat(char *dest, double x, const char *format, const char *sep);
// The decimal form of %ld, into at least 24 bytes.
void format_integer(char *out, long value);
// The form of "%g" (NaN and infinities included), into `room` bytes.
void format_g(char *out, size_t room, double x);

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

// Terminal screen (io/screen.cpp)
// cCOLOUR carries its operand in aux: 0 reset, 1 reverse, 2 foreground,
// 3 foreground and background (the colour names are on the stack).
extern int curinized;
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
// Console output and input of print and input while `curinized` is set:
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

// Executes a GUI command (types cOPENWIN to cDRAWCURVE).
void gui_command(Command *cmd);
// Evaluates a GUI query kind of cFUNCTION; pops its arguments and pushes the result.
void gui_function(Command *cmd, int kind);
// True for the kinds of cFUNCTION that gui_function evaluates.
bool is_gui_function(int kind);
// True when a command of the compiled program can start the GUI.
bool program_may_use_gui();
extern int winopened;
// Ends the process with `code`; quits the GUI first when it was started.
[[noreturn]] void process_exit(int code);
