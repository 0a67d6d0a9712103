%{
// The grammar: every rule appends the commands of its construct to the
// command list as it is reduced. Expressions become postfix code; control
// structures become conditional jumps to labels made here, paired on the
// value stack (which is empty while compiling).
#include <cctype>
#include <cstdlib>
#include <cstring>

#include "frontend.h"
#include "structure.h"

#define YYINITDEPTH 200
#define YYMAXDEPTH 10000

namespace {

Command *add(int type) { return add_command(type, nullptr); }
Command *add_named(int type, const char *name) { return add_command(type, name); }

// Where a construct is still open at the end of the program.
void missing(int count, const char *what, int line) {
    if (count) errorf(ERROR, "%d %s(s) are missing (last at line %d)", count, what, line);
}

void number_stream(const char *digits) { create_pushdbl(strtod(digits, nullptr)); }

void push_console_stream(int reading) {
    create_pushdbl(STDIO_STREAM);
    create_simple(cPUSHSTREAM, reading, 0);
}

// A string constant; an unterminated one compiles as the empty string.
void push_string_constant(char *text) {
    if (!text) {
        error(ERROR, "String not terminated");
        create_pushstr("");
        return;
    }
    create_pushstr(text);
    my_free(text);
}

// The end of a subroutine or a return inside one.
void leave_subroutine(int supplied) {
    SubExit *exit = static_cast<SubExit *>(my_malloc(sizeof(SubExit)));
    exit->clear = add(cCLEARREFS);
    exit->clear->next_named = firstref;
    exit->clear->data = exit;
    exit->pop = add(cPOPSYMLIST);
    exit->retval = create_retval(supplied, function_type);
    exit->back = add(cRET_FROM_FUN);
}

// `next v`: the variable must be the one the `for` pushed.
bool next_matches(const char *name) {
    StackEntry *entry = pop(stSTRING);
    const char *pushed = static_cast<const char *>(entry->data);
    char *qualified = qualify(name);
    bool same = pushed && strcmp(pushed, qualified) == 0;
    my_free(qualified);
    return same;
}

// `break N` and `continue N` leave N enclosing loops or switches at once.
void create_levelled(int type, char *digits, const char *word) {
    long levels = strtol(digits, nullptr, 10);
    my_free(digits);
    // A switch is a level for break, but continue passes through it.
    int open = type == cCONTINUE ? in_loop - get_switch_depth() : in_loop;
    Command *cmd = add(type);
    cmd->count = levels > 0 && levels <= open ? static_cast<int>(levels) : 1;
    if (!in_loop)
        errorf(ERROR, "%s outside loop", word);
    else if (levels < 1 || levels > open)
        errorf(ERROR, "%s %ld: only %d enclosing level(s) here", word, levels, open);
}

}  // namespace
%}

%define parse.trace

%union {
    double fnum;
    char *symbol;
    int sep;
    struct ShortCut *cut;
}

%token <fnum> tFNUM
%token <symbol> tSYMBOL tSTRSYM tDOCU tDIGITS tSTRING
%token <sep> tSEP
%token tEOPROG tIMPORT tLABEL

%token tFOR tTO tSTEP tNEXT tWHILE tWEND tREPEAT tUNTIL
%token tGOTO tGOSUB tON tINTERRUPT tCONTINUE tBREAK tSWITCH tCASE tDEFAULT tSEND tLOOP tDO
%token tIF tTHEN tELSE tELSIF tENDIF
%token tSUB tENDSUB tEXPORT tLOCAL tSTATIC tRETURN tRUNTIME_CREATED_SUB
%token tPRINT tUSING tREVERSE tCOLOUR tINPUT tAT tSCREEN tCLEAR tPUTCHAR tGETCHAR
%token tOPEN tCLOSE tSEEK tTELL tAS tREADING tWRITING tMYEOF
%token tREAD tDATA tRESTORE tDIM tEND tEXIT tERROR tLET
%token tEXECUTE tEXECUTE2 tCOMPILE tBIND tWAIT tBELL tPOKE tPEEK tPEEK2
%token tARDIM tARSIZE tTOKEN tTOKENALT tSPLIT tSPLITALT tGLOB tNEW

%token tSIN tASIN tCOS tACOS tTAN tATAN tEXP tLOG tSQRT tSQR tINT tFRAC tABS tSIG tMOD tRAN tMIN tMAX
%token tLEFT tRIGHT tMID tLOWER tUPPER tLTRIM tRTRIM tTRIM tINSTR tRINSTR tLEN tVAL tSTR tINKEY
%token tCHR tASC tHEX tBIN tDEC tSYSTEM tSYSTEM2 tDATE tTIME tEOR

/* Keywords of the GUI statements and functions. */
%token tWINDOW tPRINTER tSETUP tSET tLOCALIZE tBUTTON tALERT tMENU tCHECKBOX tRADIOBUTTON
%token tTEXTCONTROL tLISTBOX tDROPBOX tADD tREMOVE tTEXT tRECT tDRAW tFLUSH tFILEPANEL tLAYOUT
%token tTEXTEDIT tSHOW tHIDE tCOUNT tVIEW tBOXVIEW tTABVIEW tELLIPSE tDOT tLINE tCURVE tCIRCLE
%token tSLIDER tHASHMARKS tOPTION tDROPZONE tCOLORCONTROL tTREEBOX tSORT tTOOLTIP tCOLUMNBOX
%token tCOLUMN tCLIPBOARD tCOPY tSUBMENU tKEYBOARD tSELECT tCALENDAR tSCROLLBAR tCOLLAPSE tEXPAND
%token tSOUNDPLAY tSPLITVIEW tSTACKVIEW tTEXTURL tSPINCONTROL tPOPUPMENU tMSEND tNUMMESSAGE
%token tTHREAD tPASTE tIMAGE tSVG tMESSAGE tTRANSLATE tGET tLOAD tSAVE tMOUSE tISMOUSEIN tGETNUM

%type <symbol> function_or_array stringfunction_or_array symbol_or_lineno
%type <fnum> number const


%left tOR
%left tAND
%precedence tNOT
%left tNEQ
%left tGEQ
%left tLEQ
%left tLTN
%left tGTN
%left tEQU
%left '-' '+'
%left '*' '/'
%left tPOW
%precedence UMINUS
/* A query with an optional last argument takes a following ',' as the start
   of that argument: "textedit get$ id$, n" reads the line n, and "draw get
   a$, b$" followed by ", c$" inside a longer statement is the three-argument
   "draw get a$, b$, c$". Parentheses give the other reading. */
%precedence ','

%%

program:
    statement_list tEOPROG { YYACCEPT; }
    ;

statement_list:
    statement
    | statement_list
        { if (errorlevel <= ERROR) YYABORT; }
      tSEP
        { if ($3 >= 0) yylineno += $3; else switchlib(); }
      statement
    ;

statement:
    /* empty */
    | string_assignment
    | tLET string_assignment
    | assignment
    | tLET assignment
    | tIMPORT
        {
            report_missing(ERROR, "do not import a library in a loop or an if-statement");
            switchlib();
        }
    | tERROR string_expression { add(cERROR); }
    | for_loop
    | switch_statement
    | repeat_loop
    | while_loop
    | do_loop
    | tBREAK
        {
            add(cBREAK);
            if (!in_loop) error(ERROR, "break outside loop");
        }
    | tBREAK tDIGITS { create_levelled(cBREAK, $2, "break"); }
    | tCONTINUE
        {
            add(cCONTINUE);
            if (!in_loop) error(ERROR, "continue outside loop");
        }
    | tCONTINUE tDIGITS { create_levelled(cCONTINUE, $2, "continue"); }
    | function_definition
    | function_or_array { create_call($1); add(cPOP); my_free($1); }
    | stringfunction_or_array { create_call($1); add(cPOP); my_free($1); }
    | tLOCAL
        { if (!function_type) error(ERROR, "no use for 'local' outside functions"); }
      local_list
    | tSTATIC
        { if (!function_type) error(ERROR, "no use for 'static' outside functions"); }
      static_list
    | if_statement
    | short_if
    | tGOTO symbol_or_lineno { create_goto($2); my_free($2); }
    | tGOSUB symbol_or_lineno { create_gosub($2); my_free($2); }
    | tON tINTERRUPT tBREAK { create_simple(cEXCEPTION, 1, 0); }
    | tON tINTERRUPT tCONTINUE { create_simple(cEXCEPTION, 0, 0); }
    | tON expression tGOTO { add(cSKIPPER); } goto_list { add(cNOP); }
    | tON expression tGOSUB { add(cSKIPPER); } gosub_list { add(cNOP); }
    | tLABEL symbol_or_lineno { create_label($2, cLABEL); my_free($2); }
    | tOPEN hashed_number ',' string_expression ',' string_expression
        { create_simple(cOPEN, 3, 0); add(cCHECKOPEN); }
    | tOPEN hashed_number ',' string_expression
        { create_simple(cOPEN, 1, 0); add(cCHECKOPEN); }
    | tOPEN string_expression tFOR tREADING tAS hashed_number
        { add(cSWAP); create_pushstr("r"); create_simple(cOPEN, 3, 0); add(cCHECKOPEN); }
    | tOPEN string_expression tFOR tWRITING tAS hashed_number
        { add(cSWAP); create_pushstr("w"); create_simple(cOPEN, 3, 0); add(cCHECKOPEN); }
    | tCLOSE hashed_number { add(cCLOSE); }
    | tSEEK hashed_number ',' expression { add(cSEEK); add(cCHECKSEEK); }
    | tSEEK hashed_number ',' expression ',' string_expression { add(cSEEK2); add(cCHECKSEEK); }
    | tCOMPILE string_expression { add(cCOMPILE); }
    | tEXECUTE '(' call_list ')' { create_execute(0); add(cPOP); add(cPOP); }
    | tEXECUTE2 '(' call_list ')' { create_execute(1); add(cPOP); add(cPOP); }
    | tPRINT print_intro print_body
    | tINPUT { tileol = 0; } input_body
    | tLINE tINPUT { tileol = 1; } input_body
    | tREAD read_list
    | tDATA data_list
    | tRESTORE { Command *cmd = add(cRESTORE); cmd->data = my_strdup(""); }
    | tRESTORE symbol_or_lineno { Command *cmd = add(cRESTORE); cmd->data = $2; }
    | tRETURN
        {
            if (get_switch_depth()) create_clean_switch_mark(0, 1);
            if (function_type)
                leave_subroutine(0);
            else
                add(cRETURN);
        }
    | tRETURN expression
        {
            if (!function_type) {
                error(ERROR, "can not return value");
                YYABORT;
            }
            if (get_switch_depth()) create_clean_switch_mark(1, 1);
            leave_subroutine(1);
        }
    | tRETURN string_expression
        {
            if (!function_type) {
                error(ERROR, "can not return value");
                YYABORT;
            }
            if (get_switch_depth()) create_clean_switch_mark(1, 1);
            leave_subroutine(2);
        }
    | tDIM dim_list
    | tPUTCHAR string_expression to expression ',' expression { add(cPUTCHAR); }
    | tCLEAR tSCREEN { add(cCLEARSCR); }
    | tWAIT expression { add(cWAIT); }
    | tBELL { add(cBELL); }
    | tINKEY { create_pushdbl(-1); create_function(fINKEY); add(cPOP); }
    | tINKEY '(' ')' { create_pushdbl(-1); create_function(fINKEY); add(cPOP); }
    | tINKEY '(' expression ')' { create_function(fINKEY); add(cPOP); }
    | tSYSTEM2 '(' string_expression ')' { create_function(fSYSTEM2); add(cPOP); }
    | tPOKE string_expression ',' string_expression { create_simple(cPOKE, 0, 's'); }
    | tPOKE string_expression ',' expression { create_simple(cPOKE, 0, 'd'); }
    | tPOKE hashed_number ',' string_expression { create_simple(cPOKEFILE, 0, 'S'); }
    | tPOKE hashed_number ',' expression { create_simple(cPOKEFILE, 0, 'D'); }
    | tEND { add(cEND); }
    | tEXIT { create_pushdbl(0); add(cEXIT); }
    | tEXIT expression { add(cEXIT); }
    | tDOCU { create_docu($1); my_free($1); }
    | tBIND string_expression { add(cBIND); }
    /* ---- GUI statements ----------------------------------------------
       The statements of the GUI bridge go here, one alternative each. The
       separator `to` (a comma or the word to) is defined below; a
       `coordinates` rule (expression ',' expression) belongs with the
       first statement that uses it. Every GUI keyword is a token already.
       ------------------------------------------------------------------ */
    | tWINDOW tOPEN expression ',' expression to expression ',' expression ',' string_expression ',' string_expression
        { add(cOPENWIN); }
    | tWINDOW tCLOSE string_expression { add(cCLOSEWIN); }
    | tWINDOW tSET string_expression ',' string_expression { add(cWINSET4); }
    | tWINDOW tSET string_expression ',' string_expression ',' string_expression { add(cWINSET1); }
    | tWINDOW tSET string_expression ',' string_expression ',' expression ',' expression { add(cWINSET3); }
    | tWINDOW tSHOW string_expression { add(cWINSHOW); }
    | tWINDOW tHIDE string_expression { add(cWINHIDE); }
    | tDRAW tSET string_expression ',' expression ',' expression ',' expression ',' string_expression { add(cWINSET2); }
    | tVIEW tREMOVE string_expression { add(cWINCLEAR); }
    /* List, drop, tree and column boxes */
    | tLISTBOX expression ',' expression to expression ',' expression ',' string_expression ',' expression ',' string_expression { add(cCREATELISTBOX); }
    | tLISTBOX tCLEAR string_expression { add(cCLEARITEMS); }
    | tLISTBOX tADD string_expression ',' string_expression { add(cLISTBOXADD1); }
    | tLISTBOX tADD string_expression ',' expression ',' string_expression { add(cLISTBOXADD2); }
    | tLISTBOX tREMOVE string_expression ',' string_expression { add(cREMOVEITEM); }
    | tLISTBOX tREMOVE string_expression ',' expression { add(cLISTBOXREMOVE); }
    | tLISTBOX tSELECT string_expression ',' expression { add(cLISTBOXSELECT); }
    | tLISTBOX tSORT string_expression { add(cLISTSORT); }
    | tDROPBOX expression ',' expression to expression ',' expression ',' string_expression ',' string_expression ',' string_expression { add(cCREATEDROPBOX); }
    | tDROPBOX tADD string_expression ',' string_expression { add(cCREATEITEM); }
    | tDROPBOX tCLEAR string_expression { add(cDROPBOXCLEAR); }
    | tDROPBOX tREMOVE string_expression ',' expression { add(cDROPBOXREMOVE); }
    | tDROPBOX tSELECT string_expression ',' expression { add(cDROPBOXSELECT); }
    | tTREEBOX expression ',' expression to expression ',' expression ',' string_expression ',' expression ',' string_expression { add(cTREEBOX1); }
    | tTREEBOX tADD string_expression ',' string_expression { add(cTREEBOX2); }
    | tTREEBOX tADD string_expression ',' string_expression ',' string_expression ',' expression { add(cTREEBOX3); }
    | tTREEBOX tADD string_expression ',' string_expression ',' expression { add(cTREEBOX12); }
    | tTREEBOX tCLEAR string_expression { add(cTREEBOX4); }
    | tTREEBOX tREMOVE string_expression ',' string_expression { add(cTREEBOX5); }
    | tTREEBOX tREMOVE string_expression ',' expression { add(cTREEBOX8); }
    | tTREEBOX tREMOVE string_expression ',' string_expression ',' string_expression { add(cTREEBOX9); }
    | tTREEBOX tSELECT string_expression ',' expression { add(cTREEBOX7); }
    | tTREEBOX tEXPAND string_expression ',' string_expression { add(cTREEBOX10); }
    | tTREEBOX tCOLLAPSE string_expression ',' string_expression { add(cTREEBOX11); }
    | tTREEBOX tSORT string_expression { add(cTREESORT); }
    | tCOLUMNBOX expression ',' expression to expression ',' expression ',' string_expression ',' expression ',' string_expression { add(cFILEBOX); }
    | tCOLUMNBOX tCOLUMN string_expression ',' string_expression ',' expression ',' expression ',' string_expression { add(cFILEBOXADD2); }
    | tCOLUMNBOX tADD string_expression ',' string_expression ',' string_expression { add(cFILEBOXADD1); }
    | tCOLUMNBOX tADD string_expression ',' string_expression ',' expression ',' string_expression { add(cCOLUMNBOXADD); }
    | tCOLUMNBOX tREMOVE string_expression ',' expression { add(cCOLUMNBOXREMOVE); }
    | tCOLUMNBOX tCLEAR string_expression { add(cFILEBOXCLEAR); }
    | tCOLUMNBOX tSELECT string_expression ',' expression { add(cCOLUMNBOXSELECT); }
    | tCOLUMNBOX tCOLOUR string_expression ',' string_expression ',' expression ',' expression ',' expression { add(cCOLUMNBOXCOLOR); }
    /* Controls */
    | tBUTTON expression ',' expression to expression ',' expression ',' string_expression ',' string_expression ',' string_expression { add(cCREATEBUTTON); }
    | tBUTTON tIMAGE expression ',' expression ',' string_expression ',' string_expression ',' string_expression ',' string_expression ',' string_expression { add(cBUTTONIMAGE); }
    | tCHECKBOX expression ',' expression ',' string_expression ',' string_expression ',' expression ',' string_expression { add(cCREATECHECKBOX); }
    | tCHECKBOX tIMAGE expression ',' expression ',' string_expression ',' string_expression ',' string_expression ',' string_expression ',' string_expression ',' expression ',' string_expression { add(cCHECKBOXIMAGE); }
    | tCHECKBOX tSET string_expression ',' expression { add(cCHECKBOXSET); }
    | tRADIOBUTTON expression ',' expression ',' string_expression ',' string_expression ',' expression ',' string_expression { add(cCREATERADIOBUTTON); }
    | tRADIOBUTTON tSET string_expression ',' expression { add(cRADIOSET); }
    | tTEXTCONTROL expression ',' expression to expression ',' expression ',' string_expression ',' string_expression ',' string_expression ',' string_expression { add(cCREATETEXTCONTROL); }
    | tTEXTCONTROL tSET string_expression ',' string_expression { add(cTEXTCONTROL2); }
    | tTEXTCONTROL tSET string_expression ',' expression { add(cTEXTCONTROL3); }
    | tTEXTCONTROL tCLEAR string_expression { add(cTEXTCONTROL4); }
    | tTEXT expression ',' expression ',' string_expression ',' string_expression ',' string_expression { add(cTEXT); }
    | tSLIDER expression ',' expression to expression ',' expression ',' string_expression ',' string_expression ',' expression ',' expression ',' string_expression { add(cSLIDER1); }
    | tSLIDER expression ',' expression to expression ',' expression ',' string_expression ',' string_expression ',' expression ',' expression ',' string_expression ',' string_expression { add(cSLIDER2); }
    | tSLIDER tLABEL string_expression ',' string_expression ',' string_expression { add(cSLIDER3); }
    | tSLIDER tHASHMARKS string_expression ',' string_expression ',' expression { add(cSLIDER4); }
    | tSLIDER tCOLOUR string_expression ',' string_expression ',' expression ',' expression ',' expression { add(cSLIDER5); }
    | tSLIDER tSET string_expression ',' expression { add(cSLIDER6); }
    | tCOLORCONTROL expression ',' expression ',' string_expression ',' string_expression { add(cCOLORCONTROL1); }
    | tCOLORCONTROL tSET string_expression ',' expression ',' expression ',' expression { add(cCOLORCONTROL2); }
    | tCALENDAR expression ',' expression ',' string_expression ',' string_expression ',' string_expression ',' string_expression { add(cCALENDAR1); }
    | tCALENDAR tSET string_expression ',' string_expression { add(cCALENDAR3); }
    | tSPINCONTROL expression ',' expression ',' string_expression ',' string_expression ',' expression ',' expression ',' expression ',' string_expression { add(cSPINCONTROL1); }
    | tSPINCONTROL tSET string_expression ',' expression { add(cSPINCONTROL2); }
    | tTEXTURL expression ',' expression ',' string_expression ',' string_expression ',' string_expression ',' string_expression { add(cTEXTURL1); }
    | tTEXTURL tCOLOUR string_expression ',' string_expression ',' expression ',' expression ',' expression { add(cTEXTURL2); }
    | tOPTION tSET string_expression ',' string_expression ',' string_expression { add(cOPTION1); }
    | tOPTION tCOLOUR string_expression ',' string_expression ',' expression ',' expression ',' expression { add(cOPTION2); }
    | tOPTION tSET string_expression ',' string_expression { add(cOPTION4); }
    | tOPTION tSET string_expression ',' string_expression ',' expression { add(cOPTION5); }
    /* Views and drawing */
    | tDRAW tTEXT expression ',' expression ',' string_expression ',' string_expression { add(cDRAWTEXT); }
    | tDRAW tRECT expression ',' expression to expression ',' expression ',' string_expression { add(cDRAWRECT); }
    | tDRAW tFLUSH string_expression { add(cDRAWCLEAR); }
    | tDRAW tSET string_expression ',' string_expression { add(cDRAWSET1); }
    | tDRAW tSET expression ',' string_expression { add(cDRAWSET2); }
    | tDRAW tSET string_expression ',' expression { add(cDRAWSET3); }
    | tVIEW expression ',' expression to expression ',' expression ',' string_expression ',' string_expression
        { add(cVIEW); }
    | tBOXVIEW expression ',' expression to expression ',' expression ',' string_expression ',' string_expression ','
        expression ',' string_expression { add(cBOXVIEW); }
    | tDRAW tDOT expression ',' expression ',' string_expression { add(cDOT); }
    | tDRAW tLINE expression ',' expression to expression ',' expression ',' string_expression { add(cLINE); }
    | tDRAW tCIRCLE expression ',' expression ',' expression ',' string_expression { add(cCIRCLE); }
    | tDRAW tELLIPSE expression ',' expression ',' expression ',' expression ',' string_expression
        { add(cDRAWELLIPSE); }
    | tDRAW tCURVE expression ',' expression ',' expression ',' expression ',' expression ',' expression ','
        expression ',' expression ',' string_expression { add(cDRAWCURVE); }
    | tVIEW tDROPZONE string_expression { add(cDROPZONE); }
    /* Menus */
    | tMENU string_expression ',' string_expression ',' string_expression ',' string_expression { add(cCREATEMENU); }
    | tMENU tSET string_expression ',' expression ',' string_expression { add(cMENU2); }
    | tMENU tSET string_expression ',' string_expression ',' string_expression ',' string_expression { add(cMENU3); }
    | tSUBMENU string_expression ',' string_expression ',' string_expression ',' string_expression ','
        string_expression { add(cSUBMENU1); }
    | tSUBMENU tSET string_expression ',' string_expression ',' expression ',' string_expression { add(cSUBMENU2); }
    | tSUBMENU tSET string_expression ',' string_expression ',' string_expression ',' string_expression ','
        string_expression { add(cSUBMENU3); }
    /* Containers */
    | tLAYOUT string_expression ',' string_expression { add(cSETLAYOUT); }
    | tTABVIEW expression ',' expression to expression ',' expression ',' string_expression ',' string_expression ','
        string_expression { add(cTAB); }
    | tTABVIEW tSET string_expression ',' expression { add(cTABSET); }
    | tSTACKVIEW expression ',' expression to expression ',' expression ',' string_expression ',' expression ','
        string_expression { add(cSTACKVIEW1); }
    | tSTACKVIEW tSET string_expression ',' expression { add(cSTACKVIEW2); }
    | tSPLITVIEW expression ',' expression to expression ',' expression ',' string_expression ',' expression ','
        expression ',' string_expression { add(cSPLITVIEW1); }
    | tSPLITVIEW tSET string_expression ',' string_expression ',' expression { add(cSPLITVIEW2); }
    | tSPLITVIEW tSET string_expression ',' string_expression ',' expression ',' expression { add(cSPLITVIEW3); }
    | tSCROLLBAR string_expression ',' expression ',' string_expression { add(cSCROLLBAR); }
    | tSCROLLBAR tSET string_expression ',' string_expression ',' expression { add(cSCROLLBARSET1); }
    | tSCROLLBAR tSET string_expression ',' string_expression ',' expression ',' expression { add(cSCROLLBARSET2); }
    | tLOCALIZE { add(cLOCALIZE); }
    /* Text editor */
    | tTEXTEDIT expression ',' expression to expression ',' expression ',' string_expression ',' expression ',' string_expression { add(cTEXTEDIT); }
    | tTEXTEDIT tADD string_expression ',' string_expression { add(cTEXTADD); }
    | tTEXTEDIT tSET string_expression ',' string_expression { add(cTEXTSET); }
    | tTEXTEDIT tSET string_expression ',' string_expression ',' expression { add(cTEXTSET2); }
    | tTEXTEDIT tSET string_expression ',' string_expression ',' string_expression { add(cTEXTSET3); }
    | tTEXTEDIT tCOLOUR string_expression ',' string_expression ',' string_expression { add(cTEXTCOLOR1); }
    | tTEXTEDIT tCOLOUR string_expression ',' string_expression ',' expression ',' expression ',' expression { add(cTEXTCOLOR2); }
    | tTEXTEDIT tCLEAR string_expression { add(cTEXTCLEAR); }
    /* Desktop services */
    | tLOCALIZE string_expression { add(cLOCALIZE2); }
    | tALERT string_expression ',' string_expression ',' string_expression { add(cCREATEALERT); }
    | tTOOLTIP string_expression ',' string_expression { add(cTOOLTIP); }
    | tTOOLTIP tCOLOUR string_expression ',' expression ',' expression ',' expression { add(cTOOLTIPCOLOR); }
    | tCLIPBOARD tCOPY string_expression { add(cCLIPBOARDCOPY); }
    | tSOUNDPLAY string_expression ',' expression { add(cSOUNDPLAY); }
    | tPRINTER tSETUP string_expression { add(cPRINTERCONFIG); }
    ;

assignment:
    tSYMBOL tEQU expression { char *name = qualify($1); add_named(cPOPDBLSYM, name); my_free(name); my_free($1); }
    | function_or_array tEQU expression { create_doarray($1, 1); my_free($1); }
    ;

string_assignment:
    tSTRSYM tEQU string_expression { char *name = qualify($1); add_named(cPOPSTRSYM, name); my_free(name); my_free($1); }
    | stringfunction_or_array tEQU string_expression { create_doarray($1, 3); my_free($1); }
    | tMID '(' string_scalar_or_array ',' expression ',' expression ')' tEQU string_expression
        { create_simple(cCHANGESTRING, fMID, 0); }
    | tMID '(' string_scalar_or_array ',' expression ')' tEQU string_expression
        { create_simple(cCHANGESTRING, fMID2, 0); }
    | tLEFT '(' string_scalar_or_array ',' expression ')' tEQU string_expression
        { create_simple(cCHANGESTRING, fLEFT, 0); }
    | tRIGHT '(' string_scalar_or_array ',' expression ')' tEQU string_expression
        { create_simple(cCHANGESTRING, fRIGHT, 0); }
    ;

to: ',' | tTO ;

symbol_or_lineno:
    tSYMBOL { $$ = qualify_label($1); my_free($1); }
    | tDIGITS { $$ = qualify_label($1); my_free($1); }
    ;

goto_list:
    symbol_or_lineno { create_goto($1); add(cFINDNOP); my_free($1); }
    | goto_list ',' symbol_or_lineno { create_goto($3); add(cFINDNOP); my_free($3); }
    ;

gosub_list:
    symbol_or_lineno { create_gosub($1); add(cFINDNOP); my_free($1); }
    | gosub_list ',' symbol_or_lineno { create_gosub($3); add(cFINDNOP); my_free($3); }
    ;

hashed_number:
    '#' expression
    | expression
    ;

/* ---- Expressions ---------------------------------------------------- */

string_expression:
    tSTRSYM { char *name = qualify($1); add_named(cPUSHSTRSYM, name); my_free(name); my_free($1); }
    | string_function
    | stringfunction_or_array { add_named(cSTRINGFUNCTION_OR_ARRAY, $1); my_free($1); }
    | tSTRING { push_string_constant($1); }
    | string_expression '+' string_expression { add(cCONCAT); }
    | '(' string_expression ')'
    ;

string_function:
    tLEFT '(' string_expression ',' expression ')' { create_function(fLEFT); }
    | tRIGHT '(' string_expression ',' expression ')' { create_function(fRIGHT); }
    | tMID '(' string_expression ',' expression ',' expression ')' { create_function(fMID); }
    | tMID '(' string_expression ',' expression ')' { create_function(fMID2); }
    | tSTR '(' expression ')' { create_function(fSTR); }
    | tSTR '(' expression ',' string_expression ')' { create_function(fSTR2); }
    | tSTR '(' expression ',' string_expression ',' string_expression ')' { create_function(fSTR3); }
    | tINKEY { create_pushdbl(-1); create_function(fINKEY); }
    | tINKEY '(' ')' { create_pushdbl(-1); create_function(fINKEY); }
    | tINKEY '(' expression ')' { create_function(fINKEY); }
    | tCHR '(' expression ')' { create_function(fCHR); }
    | tUPPER '(' string_expression ')' { create_function(fUPPER); }
    | tLOWER '(' string_expression ')' { create_function(fLOWER); }
    | tLTRIM '(' string_expression ')' { create_function(fLTRIM); }
    | tRTRIM '(' string_expression ')' { create_function(fRTRIM); }
    | tTRIM '(' string_expression ')' { create_function(fTRIM); }
    | tSYSTEM '(' string_expression ')' { create_function(fSYSTEM); }
    | tDATE { create_function(fDATE); }
    | tDATE '(' ')' { create_function(fDATE); }
    | tTIME { create_function(fTIME); }
    | tTIME '(' ')' { create_function(fTIME); }
    | tPEEK2 '(' string_expression ')' { create_function(fPEEK2); }
    | tPEEK2 '(' string_expression ',' string_expression ')' { create_function(fPEEK3); }
    | tTOKENALT '(' string_scalar_or_array ',' string_expression ')' { add(cTOKENALT2); }
    | tTOKENALT '(' string_scalar_or_array ')' { add(cTOKENALT); }
    | tSPLITALT '(' string_scalar_or_array ',' string_expression ')' { add(cSPLITALT2); }
    | tSPLITALT '(' string_scalar_or_array ')' { add(cSPLITALT); }
    | tGETCHAR '(' expression ',' expression to expression ',' expression ')' { create_function(fGETCHAR); }
    | tHEX '(' expression ')' { create_function(fHEX); }
    | tBIN '(' expression ')' { create_function(fBIN); }
    | tEXECUTE2 '(' call_list ')' { create_execute(1); add(cSWAP); add(cPOP); }
    /* ---- GUI string functions ------------------------------------------
       message$, translate$, paste$ and the string queries of the GUI
       bridge go here.
       ------------------------------------------------------------------ */
    | tMESSAGE { create_function(fGETMESSAGES); }
    | tMESSAGE '(' ')' { create_function(fGETMESSAGES); }
    | tTEXTCONTROL tGET string_expression %prec tOR { create_function(fTEXTCONTROLGET); }
    | tCALENDAR tGET string_expression %prec tOR { create_function(fCALENDAR2); }
    | tMOUSE tMESSAGE string_expression %prec tEQU { create_function(fGETMOUSEMESSAGES); }
    | tKEYBOARD tMESSAGE string_expression %prec tEQU { create_function(fKEYBOARDMESSAGES); }
    | tDRAW tGET string_expression %prec tEQU { create_function(fDRAWGET3); }
    | tPOPUPMENU expression ',' expression ',' string_expression ',' string_expression %prec tEQU
        { create_function(fPOPUPMENU); }
    /* List, drop, tree and column boxes: get$. Box queries end at a
       comparison, as the drawing queries do. */
    | tLISTBOX tGET string_expression ',' expression %prec tEQU { create_function(fLISTBOXGET); }
    | tDROPBOX tGET string_expression ',' expression %prec tEQU { create_function(fDROPBOXGET); }
    | tTREEBOX tGET string_expression ',' expression %prec tEQU { create_function(fTREEBOXGET); }
    | tCOLUMNBOX tGET string_expression ',' string_expression ',' expression %prec tEQU { create_function(fCOLUMNBOXGET); }
    | tTEXTEDIT tGET string_expression %prec tOR { create_function(fTEXTGET); }
    | tTEXTEDIT tGET string_expression ',' expression %prec tOR { create_function(fTEXTGET3); }
    /* Desktop services */
    | tTRANSLATE '(' string_expression ')' { create_function(fGETTRANSLATION); }
    | tCLIPBOARD tPASTE { create_function(fCLIPBOARDPASTE); }
    | tFILEPANEL tLOAD string_expression %prec tOR { create_function(fGETLOADFILEPANEL); }
    | tFILEPANEL tSAVE string_expression %prec tOR { create_function(fGETSAVEFILEPANEL); }
    | tFILEPANEL tSAVE string_expression ',' string_expression %prec tOR { create_function(fGETSAVEFILEPANEL2); }
    ;

expression:
    expression tOR { $<cut>$ = open_short_cut(cORSHORT); } expression { close_short_cut($<cut>3, '|'); }
    | expression tAND { $<cut>$ = open_short_cut(cANDSHORT); } expression { close_short_cut($<cut>3, '&'); }
    | tNOT expression { create_boole('!'); }
    | expression tEQU expression { create_dblrelop('='); }
    | expression tNEQ expression { create_dblrelop('!'); }
    | expression tLTN expression { create_dblrelop('<'); }
    | expression tLEQ expression { create_dblrelop('{'); }
    | expression tGTN expression { create_dblrelop('>'); }
    | expression tGEQ expression { create_dblrelop('}'); }
    | string_expression tEQU string_expression { create_strrelop('='); }
    | string_expression tNEQ string_expression { create_strrelop('!'); }
    | string_expression tLTN string_expression { create_strrelop('<'); }
    | string_expression tLEQ string_expression { create_strrelop('{'); }
    | string_expression tGTN string_expression { create_strrelop('>'); }
    | string_expression tGEQ string_expression { create_strrelop('}'); }
    | function
    | function_or_array { add_named(cFUNCTION_OR_ARRAY, $1); my_free($1); }
    | number { create_pushdbl($1); }
    | tSYMBOL { char *name = qualify($1); add_named(cPUSHDBLSYM, name); my_free(name); my_free($1); }
    | expression '+' expression { create_dblbin('+'); }
    | expression '-' expression { create_dblbin('-'); }
    | expression '*' expression { create_dblbin('*'); }
    | expression '/' expression { create_dblbin('/'); }
    | expression tPOW expression { create_dblbin('^'); }
    | '-' expression %prec UMINUS { add(cNEGATE); }
    | '(' expression ')'
    ;

arrayref:
    tSYMBOL '(' ')' { char *name = qualify($1); create_pusharrayref(name, stNUMBERARRAYREF); my_free(name); my_free($1); }
    ;

string_arrayref:
    tSTRSYM '(' ')' { char *name = qualify($1); create_pusharrayref(name, stSTRINGARRAYREF); my_free(name); my_free($1); }
    ;

any_arrayref: arrayref | string_arrayref ;

string_scalar_or_array:
    tSTRSYM { char *name = qualify($1); add_named(cPUSHSTRPTR, name); my_free(name); my_free($1); }
    | tSTRSYM '(' call_list ')' { char *name = qualify($1); create_doarray(name, 4); my_free(name); my_free($1); }
    ;

function:
    tSIN '(' expression ')' { create_function(fSIN); }
    | tASIN '(' expression ')' { create_function(fASIN); }
    | tCOS '(' expression ')' { create_function(fCOS); }
    | tACOS '(' expression ')' { create_function(fACOS); }
    | tTAN '(' expression ')' { create_function(fTAN); }
    | tATAN '(' expression ')' { create_function(fATAN); }
    | tATAN '(' expression ',' expression ')' { create_function(fATAN2); }
    | tEXP '(' expression ')' { create_function(fEXP); }
    | tLOG '(' expression ')' { create_function(fLOG); }
    | tLOG '(' expression ',' expression ')' { create_function(fLOG2); }
    | tSQRT '(' expression ')' { create_function(fSQRT); }
    | tSQR '(' expression ')' { create_function(fSQR); }
    | tINT '(' expression ')' { create_function(fINT); }
    | tFRAC '(' expression ')' { create_function(fFRAC); }
    | tABS '(' expression ')' { create_function(fABS); }
    | tSIG '(' expression ')' { create_function(fSIG); }
    | tMOD '(' expression ',' expression ')' { create_function(fMOD); }
    | tRAN '(' expression ')' { create_function(fRAN); }
    | tRAN '(' ')' { create_function(fRAN0); }
    | tMIN '(' expression ',' expression ')' { create_function(fMIN); }
    | tMAX '(' expression ',' expression ')' { create_function(fMAX); }
    | tLEN '(' string_expression ')' { create_function(fLEN); }
    | tVAL '(' string_expression ')' { create_function(fVAL); }
    | tASC '(' string_expression ')' { create_function(fASC); }
    | tDEC '(' string_expression ')' { create_function(fDEC); }
    | tDEC '(' string_expression ',' expression ')' { create_function(fDEC2); }
    | tINSTR '(' string_expression ',' string_expression ')'
        {
            if (check_compat) error(WARNING, "instr() has changed in version 2.712");
            create_function(fINSTR);
        }
    | tINSTR '(' string_expression ',' string_expression ',' expression ')' { create_function(fINSTR3); }
    | tRINSTR '(' string_expression ',' string_expression ')' { create_function(fRINSTR); }
    | tRINSTR '(' string_expression ',' string_expression ',' expression ')' { create_function(fRINSTR3); }
    | tSYSTEM2 '(' string_expression ')' { create_function(fSYSTEM2); }
    | tPEEK '(' string_expression ')' { create_function(fPEEK); }
    | tPEEK '(' hashed_number ')' { create_function(fPEEKFILE); }
    | tAND '(' expression ',' expression ')' { create_function(fAND); }
    | tOR '(' expression ',' expression ')' { create_function(fOR); }
    | tEOR '(' expression ',' expression ')' { create_function(fEOR); }
    | tTELL '(' hashed_number ')' { create_function(fTELL); }
    | tTOKEN '(' string_expression ',' string_arrayref ',' string_expression ')' { add(cTOKEN2); }
    | tTOKEN '(' string_expression ',' string_arrayref ')' { add(cTOKEN); }
    | tSPLIT '(' string_expression ',' string_arrayref ',' string_expression ')' { add(cSPLIT2); }
    | tSPLIT '(' string_expression ',' string_arrayref ')' { add(cSPLIT); }
    | tGLOB '(' string_expression ',' string_expression ')' { add(cGLOB); }
    | tMYEOF '(' hashed_number ')' { add(cTESTEOF); }
    | tARDIM '(' any_arrayref ')' { add_named(cARRAYDIMENSION, ""); }
    | tARSIZE '(' any_arrayref ',' expression ')' { add_named(cARRAYSIZE, ""); }
    | tEXECUTE '(' call_list ')' { create_execute(0); add(cSWAP); add(cPOP); }
    | tOPEN '(' string_expression ')' { create_simple(cOPEN, 0, 0); }
    | tOPEN '(' string_expression ',' string_expression ')' { create_simple(cOPEN, 2, 0); }
    | tOPEN '(' hashed_number ',' string_expression ')' { create_simple(cOPEN, 1, 0); }
    | tOPEN '(' hashed_number ',' string_expression ',' string_expression ')' { create_simple(cOPEN, 3, 0); }
    /* ---- GUI numeric functions -----------------------------------------
       The numeric queries of the GUI bridge go here. A query whose last
       argument is a string takes a following '+' into that string.
       ------------------------------------------------------------------ */
    | tWINDOW tCOUNT { create_function(fNUMWINDOWS); }
    | tWINDOW tGETNUM string_expression ',' string_expression %prec tOR { create_function(fWINDOWGETNUM); }
    | tSPINCONTROL tGETNUM string_expression %prec tOR { create_function(fSPINCONTROLGET); }
    | tSLIDER tGETNUM string_expression %prec tOR { create_function(fSLIDERGET); }
    | tCOLORCONTROL tGETNUM string_expression ',' string_expression %prec tOR { create_function(fCOLORCONTROLGET); }
    | tLISTBOX tCOUNT string_expression %prec tEQU { create_function(fLISTBOXCOUNT); }
    | tDROPBOX tCOUNT string_expression %prec tEQU { create_function(fDROPBOXCOUNT); }
    | tTREEBOX tCOUNT string_expression %prec tEQU { create_function(fTREEBOXCOUNT); }
    | tCOLUMNBOX tCOUNT string_expression %prec tEQU { create_function(fCOLUMNBOXCOUNT); }
    | tTEXTEDIT tGETNUM string_expression ',' string_expression %prec tOR { create_function(fTEXTGET2); }
    | tTEXTEDIT tGETNUM string_expression ',' string_expression ',' expression %prec tOR { create_function(fTEXTGET4); }
    | tTEXTEDIT tGETNUM string_expression ',' string_expression ',' string_expression %prec tOR { create_function(fTEXTGET5); }
    | tNUMMESSAGE tMSEND string_expression ',' string_expression %prec tOR { create_function(fMESSAGESEND); }
    | tDRAW tIMAGE expression ',' expression ',' string_expression ',' string_expression %prec tEQU
        { create_function(fCREATEIMAGE); }
    /* The drawing queries end at a comparison: `ismousein "v" = 1` compares
       the answer, while a '+' still goes into the last string. */
    /* The comma form of `to` is spelt out: after "x, y," a file name and a
       coordinate can both follow, and only the token after them tells. */
    | tDRAW tIMAGE expression ',' expression tTO expression ',' expression ',' string_expression ','
        string_expression %prec tEQU { create_function(fCREATEIMAGE2); }
    | tDRAW tIMAGE expression ',' expression ',' expression ',' expression ',' string_expression ','
        string_expression %prec tEQU { create_function(fCREATEIMAGE2); }
    | tSVG expression ',' expression to expression ',' expression ',' string_expression ',' string_expression
        %prec tEQU { create_function(fCREATESVG); }
    | tISMOUSEIN string_expression %prec tEQU { create_function(fISMOUSEIN); }
    | tDRAW tGETNUM string_expression ',' string_expression ',' string_expression %prec tEQU
        { create_function(fDRAWGET1); }
    | tDRAW tGETNUM string_expression ',' string_expression %prec tEQU { create_function(fDRAWGET2); }
    | tSCROLLBAR tGETNUM string_expression ',' string_expression %prec tOR { create_function(fSCROLLBARGET); }
    | tSPLITVIEW tGETNUM string_expression ',' string_expression %prec tOR { create_function(fSPLITVIEWGET); }
    | tSTACKVIEW tGETNUM string_expression %prec tOR { create_function(fSTACKVIEWGET); }
    | tTABVIEW tGETNUM string_expression %prec tOR { create_function(fTABVIEWGET); }
    /* Desktop services */
    | tALERT string_expression ',' string_expression ',' string_expression ',' string_expression ','
        string_expression %prec tOR { create_function(fNEWALERT); }
    | tPRINTER string_expression ',' string_expression ',' string_expression %prec tOR { create_function(fPRINTER); }
    | tTHREAD tREMOVE string_expression ',' expression %prec tOR { create_function(fTHREADKILL); }
    | tTHREAD tGETNUM string_expression ',' string_expression %prec tOR { create_function(fTHREADGET); }
    ;

number:
    tFNUM { $$ = $1; }
    | tDIGITS { $$ = strtod($1, nullptr); my_free($1); }
    ;

const:
    number { $$ = $1; }
    | '+' number { $$ = $2; }
    | '-' number { $$ = -$2; }
    ;

function_or_array:
    tSYMBOL '(' call_list ')' { $$ = qualify($1); my_free($1); }
    ;

stringfunction_or_array:
    tSTRSYM '(' call_list ')' { $$ = qualify($1); my_free($1); }
    ;

call_list:
    { add(cPUSHFREE); } arguments
    ;

arguments:
    /* empty */
    | argument_list
    ;

argument_list:
    argument
    | argument_list ',' argument
    ;

argument: expression | string_expression ;

/* ---- Statements with lists ------------------------------------------ */

dim_list: dim_item | dim_list ',' dim_item ;

dim_item:
    function_or_array { create_dim($1, 'D'); my_free($1); }
    | stringfunction_or_array { create_dim($1, 'S'); my_free($1); }
    ;

local_list: local_item | local_list ',' local_item ;

local_item:
    tSYMBOL { char *name = qualify($1); note_local(add_named(cMAKELOCAL, name), syNUMBER); my_free(name); my_free($1); }
    | tSTRSYM { char *name = qualify($1); note_local(add_named(cMAKELOCAL, name), sySTRING); my_free(name); my_free($1); }
    | function_or_array
        {
            Command *cmd = add_named(cMAKELOCAL, $1);
            cmd->count = syARRAY;
            create_dim($1, 'd');
            my_free($1);
        }
    | stringfunction_or_array
        {
            Command *cmd = add_named(cMAKELOCAL, $1);
            cmd->count = syARRAY;
            create_dim($1, 's');
            my_free($1);
        }
    ;

static_list: static_item | static_list ',' static_item ;

static_item:
    tSYMBOL { char *name = qualify_static($1); add_named(cMAKESTATIC, name)->count = syNUMBER; my_free(name); my_free($1); }
    | tSTRSYM { char *name = qualify_static($1); add_named(cMAKESTATIC, name)->count = sySTRING; my_free(name); my_free($1); }
    | function_or_array
        {
            char *name = qualify_static($1);
            Command *cmd = add_named(cMAKESTATIC, name);
            cmd->count = syARRAY;
            create_dim(name, 'D');
            my_free(name);
            my_free($1);
        }
    | stringfunction_or_array
        {
            char *name = qualify_static($1);
            Command *cmd = add_named(cMAKESTATIC, name);
            cmd->count = syARRAY;
            create_dim(name, 'S');
            my_free(name);
            my_free($1);
        }
    ;

read_list: read_item | read_list ',' read_item ;

read_item:
    tSYMBOL
        {
            create_simple(cREADDATA, 0, 'd');
            char *name = qualify($1);
            add_named(cPOPDBLSYM, name);
            my_free(name);
            my_free($1);
        }
    | tSTRSYM
        {
            create_simple(cREADDATA, 0, 's');
            char *name = qualify($1);
            add_named(cPOPSTRSYM, name);
            my_free(name);
            my_free($1);
        }
    | function_or_array { create_simple(cREADDATA, 0, 'd'); create_doarray($1, 1); my_free($1); }
    | stringfunction_or_array { create_simple(cREADDATA, 0, 's'); create_doarray($1, 3); my_free($1); }
    ;

data_list: data_item | data_list ',' data_item ;

data_item:
    tSTRING
        {
            if (!$1) {
                error(ERROR, "String not terminated");
                create_data_string("");
            } else {
                create_data_string($1);
                my_free($1);
            }
        }
    | const { create_data_number($1); }
    ;

/* ---- Print and input ------------------------------------------------ */

print_intro:
    /* empty */ { push_console_stream(0); }
    | '#' tSYMBOL { char *name = qualify($2); add_named(cPUSHDBLSYM, name); my_free(name); my_free($2); create_simple(cPUSHSTREAM, 0, 0); }
    | '#' tDIGITS { number_stream($2); my_free($2); create_simple(cPUSHSTREAM, 0, 0); }
    | '#' '(' expression ')' { create_simple(cPUSHSTREAM, 0, 0); }
    | colour_intro { push_console_stream(0); }
    | tAT '(' expression ',' expression ')' { add(cMOVE); push_console_stream(0); }
    | colour_intro_after_at tAT '(' expression ',' expression ')'
        { add(cMOVE); create_simple(cCOLOUR, 0, $<sep>1); push_console_stream(0); }
    | tAT '(' expression ',' expression ')' colour_intro { add(cMOVE); push_console_stream(0); }
    ;

/* A colour intro in front of `at` is emitted after the cursor move. */
colour_intro_after_at:
    tREVERSE { $<sep>$ = 1; }
    | tCOLOUR '(' string_expression ')' { $<sep>$ = 2; }
    | tCOLOUR '(' string_expression ',' string_expression ')' { $<sep>$ = 3; }
    ;

colour_intro:
    tREVERSE { create_simple(cCOLOUR, 0, 1); }
    | tCOLOUR '(' string_expression ')' { create_simple(cCOLOUR, 0, 2); }
    | tCOLOUR '(' string_expression ',' string_expression ')' { create_simple(cCOLOUR, 0, 3); }
    ;

print_body:
    /* empty */ { create_simple(cCOLOUR, 0, 0); create_simple(cPRINT, 0, 'n'); add(cPOPSTREAM); }
    | ';' { create_simple(cCOLOUR, 0, 0); add(cPOPSTREAM); }
    | ',' { create_simple(cCOLOUR, 0, 0); create_simple(cPRINT, 0, 't'); add(cPOPSTREAM); }
    | print_items { create_simple(cCOLOUR, 0, 0); create_simple(cPRINT, 0, 'n'); add(cPOPSTREAM); }
    | print_items ';' { create_simple(cCOLOUR, 0, 0); add(cPOPSTREAM); }
    | print_items ',' { create_simple(cCOLOUR, 0, 0); create_simple(cPRINT, 0, 't'); add(cPOPSTREAM); }
    /* Many programs write a comma after the stream, as in `print #1, x`. */
    | ',' print_items { create_simple(cCOLOUR, 0, 0); create_simple(cPRINT, 0, 'n'); add(cPOPSTREAM); }
    | ',' print_items ';' { create_simple(cCOLOUR, 0, 0); add(cPOPSTREAM); }
    | ',' print_items ',' { create_simple(cCOLOUR, 0, 0); create_simple(cPRINT, 0, 't'); add(cPOPSTREAM); }
    ;

print_items: print_item | print_items ',' print_item ;

print_item:
    expression { create_simple(cPRINT, 0, 'd'); }
    | expression tUSING string_expression { create_simple(cPRINT, 0, 'u'); }
    | expression tUSING '(' string_expression ',' string_expression ')' { create_simple(cPRINT, 0, 'U'); }
    | string_expression { create_simple(cPRINT, 0, 's'); }
    ;

input_body:
    '#' tSYMBOL stream_comma
        { char *name = qualify($2); add_named(cPUSHDBLSYM, name); my_free(name); my_free($2); create_simple(cPUSHSTREAM, 1, 0); }
      input_list { add(cPOPSTREAM); }
    | '#' tDIGITS stream_comma { number_stream($2); my_free($2); create_simple(cPUSHSTREAM, 1, 0); } input_list
        { add(cPOPSTREAM); }
    | '#' '(' expression ')' stream_comma { create_simple(cPUSHSTREAM, 1, 0); } input_list { add(cPOPSTREAM); }
    | tAT '(' expression ',' expression ')' { add(cMOVE); push_console_stream(1); } prompt input_list
        { add(cPOPSTREAM); }
    | { push_console_stream(1); } prompt input_list { add(cPOPSTREAM); }
    ;

/* Many programs write a comma after the stream, as in `input #1, a$`. */
stream_comma: /* empty */ | ',' ;

prompt:
    /* empty */ { create_pushstr("?"); create_simple(cPRINT, 0, 's'); }
    | tSTRING { push_string_constant($1); create_simple(cPRINT, 0, 's'); }
    ;

input_list:
    input_item
    | input_list ',' { add(cCHKPROMPT); } input_item
    ;

input_item:
    tSYMBOL
        {
            create_simple(cREAD, tileol, 'd');
            char *name = qualify($1);
            add_named(cPOPDBLSYM, name);
            my_free(name);
            my_free($1);
        }
    | tSTRSYM
        {
            create_simple(cREAD, tileol, 's');
            char *name = qualify($1);
            add_named(cPOPSTRSYM, name);
            my_free(name);
            my_free($1);
        }
    | function_or_array { create_simple(cREAD, tileol, 'd'); create_doarray($1, 1); my_free($1); }
    | stringfunction_or_array { create_simple(cREAD, tileol, 's'); create_doarray($1, 3); my_free($1); }
    ;

/* ---- Control structures --------------------------------------------- */

if_statement:
    tIF expression tTHEN
        {
            add(cDECIDE);
            storelabel();
            pushlabel();
            ++missing_endif;
            missing_endif_line = yylineno;
        }
      statement_list
        { swap(); matchgoto(); swap(); poplabel(); }
      elsif_part else_part
        { poplabel(); }
      endif
    ;

endif:
    tENDIF { --missing_endif; }
    | tEOPROG
        {
            missing(missing_endif, "endif", missing_endif_line);
            YYABORT;
        }
    ;

elsif_part:
    /* empty */
    | elsif_part tELSIF expression
        { add(cDECIDE); pushlabel(); }
      then_opt statement_list
        { swap(); matchgoto(); swap(); poplabel(); }
    ;

then_opt: /* empty */ | tTHEN ;

else_part:
    /* empty */
    | tELSE statement_list
    ;

short_if:
    tIF expression
        {
            ++fi_pending;
            add(cDECIDE);
            pushlabel();
        }
      statement_list tENDIF
        { poplabel(); }
    ;

for_loop:
    tFOR
        {
            ++missing_next;
            missing_next_line = yylineno;
        }
      tSYMBOL tEQU
        {
            char *name = qualify($3);
            pushname(name);
            my_free(name);
            add(cRESETSKIPONCE);
            pushgoto();
            add(cCONTINUE_HERE);
            create_break_mark(0, 1);
        }
      expression tTO expression step_part
        {
            char *name = qualify($3);
            create_for_pass(name);
            my_free(name);
        }
      statement_list
        {
            swap();
            popgoto();
            poplabel();
        }
      next next_symbol
        {
            create_break_mark(0, -1);
            add(cBREAK_HERE);
            my_free($3);
        }
    ;

step_part:
    /* empty */ { create_pushdbl(1); }
    | tSTEP expression
    ;

next:
    tNEXT { --missing_next; }
    | tEOPROG
        {
            missing(missing_next, "next", missing_next_line);
            YYABORT;
        }
    ;

next_symbol:
    /* empty */ { pop(stSTRING); }
    | tSYMBOL
        {
            bool same = next_matches($1);
            my_free($1);
            if (!same) {
                error(ERROR, "'for' and 'next' do not match");
                YYABORT;
            }
        }
    ;

while_loop:
    tWHILE
        {
            add(cCONTINUE_HERE);
            create_break_mark(0, 1);
            ++missing_wend;
            missing_wend_line = yylineno;
            pushgoto();
        }
      '(' expression ')'
        {
            add(cDECIDE);
            pushlabel();
        }
      statement_list wend
    ;

wend:
    tWEND
        {
            --missing_wend;
            swap();
            popgoto();
            poplabel();
            create_break_mark(0, -1);
            add(cBREAK_HERE);
        }
    | tEOPROG
        {
            missing(missing_wend, "wend", missing_wend_line);
            YYABORT;
        }
    ;

repeat_loop:
    tREPEAT
        {
            add(cCONTINUE_HERE);
            create_break_mark(0, 1);
            ++missing_until;
            missing_until_line = yylineno;
            pushgoto();
        }
      statement_list until
    ;

until:
    tUNTIL '(' expression ')'
        {
            --missing_until;
            add(cDECIDE);
            popgoto();
            create_break_mark(0, -1);
            add(cBREAK_HERE);
        }
    | tEOPROG
        {
            missing(missing_until, "until", missing_until_line);
            YYABORT;
        }
    ;

do_loop:
    tDO
        {
            add(cCONTINUE_HERE);
            create_break_mark(0, 1);
            ++missing_loop;
            missing_loop_line = yylineno;
            pushgoto();
        }
      statement_list loop
    ;

loop:
    tLOOP
        {
            --missing_loop;
            popgoto();
            create_break_mark(0, -1);
            add(cBREAK_HERE);
        }
    | tEOPROG
        {
            missing(missing_loop, "loop", missing_loop_line);
            YYABORT;
        }
    ;

switch_statement:
    tSWITCH
        {
            push_switch_id();
            add(cPUSH_SWITCH_MARK);
            create_break_mark(0, 1);
            add(cCONTINUE_CORRECTION);
        }
      switch_value separators case_list default_part tSEND
        {
            create_break_mark(-1, 0);
            add(cBREAK_HERE);
            create_break_mark(0, -1);
            add(cBREAK_HERE);
            create_clean_switch_mark(0, 0);
            pop_switch_id();
        }
    ;

switch_value: expression | string_expression ;

separators:
    tSEP { if ($1 >= 0) yylineno += $1; }
    | separators tSEP { if ($2 >= 0) yylineno += $2; }
    ;

case_list:
    /* empty */
    | case_list tCASE
        {
            create_break_mark(-1, 0);
            add(cBREAK_HERE);
            $<sep>$ = commandcount;
        }
      switch_value
        {
            create_case_test($<sep>3);
            add(cMINOR_BREAK);
            create_break_mark(1, 0);
        }
      statement_list
        { add(cNEXT_CASE); }
    ;

default_part:
    /* empty */
    | tDEFAULT tSEP
        {
            if ($2 >= 0) yylineno += $2;
            create_break_mark(-1, 0);
            add(cBREAK_HERE);
        }
      statement_list
    ;

/* ---- Subroutines ---------------------------------------------------- */

function_definition:
    export_part tSUB
        {
            ++missing_endsub;
            missing_endsub_line = yylineno;
            pushlabel();
            report_missing(WARNING, "do not define a function in a loop or an if-statement");
            if (function_type) {
                error(ERROR, "nested functions not allowed");
                YYABORT;
            }
        }
      function_name
        {
            if (exported) create_sublink(current_function);
            create_label(current_function, cUSER_FUNCTION);
            create_sub_entry();
        }
      '(' parameter_list ')'
        {
            close_sub_parameters();
        }
      statement_list endsub
    ;

export_part:
    /* empty */ { exported = 0; }
    | tEXPORT { exported = 1; }
    | tRUNTIME_CREATED_SUB { exported = 0; }
    | tRUNTIME_CREATED_SUB tEXPORT { exported = 1; }
    ;

function_name:
    tSYMBOL { function_type = 1; my_free(current_function); current_function = qualify($1); my_free($1); }
    | tSTRSYM { function_type = 2; my_free(current_function); current_function = qualify($1); my_free($1); }
    ;

endsub:
    tENDSUB
        {
            --missing_endsub;
            leave_subroutine(0);
            function_type = 0;
            lastref = nullptr;
            close_sub_entry();
            create_endfunction();
            my_free(current_function);
            current_function = nullptr;
            poplabel();
        }
    | tEOPROG
        {
            missing(missing_endsub, "end-sub", missing_endsub_line);
            YYABORT;
        }
    ;

parameter_list:
    /* empty */
    | parameters
    ;

parameters: parameter | parameters ',' parameter ;

parameter:
    tSYMBOL { char *name = qualify($1); create_sub_parameter(stNUMBER, name); my_free(name); my_free($1); }
    | tSTRSYM { char *name = qualify($1); create_sub_parameter(stSTRING, name); my_free(name); my_free($1); }
    | tSYMBOL '(' ')'
        { char *name = qualify($1); create_sub_parameter(stNUMBERARRAYREF, name); my_free(name); my_free($1); }
    | tSTRSYM '(' ')'
        { char *name = qualify($1); create_sub_parameter(stSTRINGARRAYREF, name); my_free(name); my_free($1); }
    ;

%%

void yyerror(const char *message) {
    const char *text = message;
    if (strcmp(message, "syntax error") == 0)
        text = "parse error";
    else if (strcmp(message, "memory exhausted") == 0)
        text = "parser stack overflow";
    const char *token = yytext ? yytext : "";
    // A NUL byte is the one blank token (what the scanner makes of unprintable
    // bytes) whose text reads as empty.
    if (!*token && yychar == ' ') {
        errorf(ERROR, "%s at \"0x00\"", text);
        return;
    }
    if (!*token || *token == '\n') {
        errorf(ERROR, "%s at end of line", text);
        return;
    }
    char shown[STRING_BUFFER_SIZE / 2];
    size_t used = 0;
    for (const char *p = token; *p && used + 8 < sizeof shown; ++p) {
        unsigned char c = static_cast<unsigned char>(*p);
        if (!isprint(c)) {
            used += snprintf(shown + used, sizeof shown - used, "0x%02x", c);
            break;
        }
        shown[used++] = static_cast<char>(c);
    }
    shown[used] = '\0';
    errorf(ERROR, "%s at \"%s\"", text, shown);
}
