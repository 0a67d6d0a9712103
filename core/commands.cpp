// The command list and the run loop that walks it.
#include <cstring>

#include "fastpath.h"

Command *cmdroot = nullptr;
Command *cmdhead = nullptr;
Command *lastcmd = nullptr;
Command *current = nullptr;
Command *lastref = nullptr;
Command *firstref = nullptr;
int commandcount = 0;
const char *explanation[COMMAND_TYPES];

void init_explanation() {
    for (auto &text : explanation) text = "???";
    explanation[cFIRST_COMMAND] = "FIRST_COMMAND";
    explanation[cLABEL] = "LABEL";
    explanation[cSUBLINK] = "cSUBLINK";
    explanation[cGOTO] = "GOTO";
    explanation[cQGOTO] = "QGOTO";
    explanation[cGOSUB] = "GOSUB";
    explanation[cQGOSUB] = "QGOSUB";
    explanation[cRETURN] = "RETURN";
    explanation[cEND] = "END";
    explanation[cEXIT] = "EXIT";
    explanation[cBIND] = "BIND";
    explanation[cDECIDE] = "DECIDE";
    explanation[cSKIPPER] = "SKIPPER";
    explanation[cNOP] = "NOP";
    explanation[cFINDNOP] = "FINDNOP";
    explanation[cEXCEPTION] = "EXCEPTION";
    explanation[cANDSHORT] = "ANDSHORT";
    explanation[cORSHORT] = "ORSHORT";
    explanation[cSKIPONCE] = "SKIPONCE";
    explanation[cRESETSKIPONCE] = "RESETSKIPONCE";
    explanation[cCOMPILE] = "COMPILE";
    explanation[cEXECUTE] = "EXECUTE";
    explanation[cEXECUTE2] = "EXECUTE$";
    explanation[cDIM] = "DIM";
    explanation[cFUNCTION] = "FUNCTION";
    explanation[cDOARRAY] = "DOARRAY";
    explanation[cARRAYLINK] = "ARRAYLINK";
    explanation[cPUSHARRAYREF] = "PUSHARRAYREF";
    explanation[cCLEARREFS] = "CLEARREFS";
    explanation[cARRAYDIMENSION] = "ARRAYDIMENSION";
    explanation[cARRAYSIZE] = "ARRAYSIZE";
    explanation[cTOKEN] = "TOKEN";
    explanation[cTOKEN2] = "TOKEN2";
    explanation[cTOKENALT] = "TOKENALT";
    explanation[cTOKENALT2] = "TOKENALT2";
    explanation[cSPLIT] = "SPLIT";
    explanation[cSPLIT2] = "SPLIT2";
    explanation[cSPLITALT] = "SPLITALT";
    explanation[cSPLITALT2] = "SPLITALT2";
    explanation[cSTARTFOR] = "STARTFOR";
    explanation[cFORCHECK] = "FORCHECK";
    explanation[cFORINCREMENT] = "FORINCREMENT";
    explanation[cSWITCH_COMPARE] = "SWITCH_COMPARE";
    explanation[cNEXT_CASE] = "NEXT_CASE";
    explanation[cBREAK] = "BREAK";
    explanation[cMINOR_BREAK] = "MINOR_BREAK";
    explanation[cCONTINUE] = "CONTINUE";
    explanation[cBREAK_HERE] = "BREAK_HERE";
    explanation[cCONTINUE_HERE] = "CONTINUE_HERE";
    explanation[cCONTINUE_CORRECTION] = "CONTINUE_CORRECTION";
    explanation[cBREAK_MARK] = "BREAK_MARK";
    explanation[cPUSH_SWITCH_MARK] = "PUSH_SWITCH_MARK";
    explanation[cCLEAN_SWITCH_MARK] = "CLEAN_SWITCH_MARK";
    explanation[cDBLADD] = "DBLADD";
    explanation[cDBLMIN] = "DBLMIN";
    explanation[cDBLMUL] = "DBLMUL";
    explanation[cDBLDIV] = "DBLDIV";
    explanation[cDBLPOW] = "DBLPOW";
    explanation[cNEGATE] = "NEGATE";
    explanation[cPUSHDBLSYM] = "PUSHDBLSYM";
    explanation[cPOP] = "POP";
    explanation[cPOPDBLSYM] = "POPDBLSYM";
    explanation[cPUSHDBL] = "PUSHDBL";
    explanation[cREQUIRE] = "REQUIRE";
    explanation[cPUSHFREE] = "PUSHFREE";
    explanation[cMAKELOCAL] = "MAKELOCAL";
    explanation[cMAKESTATIC] = "MAKESTATIC";
    explanation[cNUMPARAM] = "NUMPARAM";
    explanation[cCALL] = "CALL";
    explanation[cQCALL] = "QCALL";
    explanation[cPUSHSYMLIST] = "PUSHSYMLIST";
    explanation[cPOPSYMLIST] = "POPSYMLIST";
    explanation[cRET_FROM_FUN] = "RET_FROM_FUN";
    explanation[cUSER_FUNCTION] = "USER_FUNCTION";
    explanation[cRETVAL] = "RETVAL";
    explanation[cEND_FUNCTION] = "END_FUNCTION";
    explanation[cFUNCTION_OR_ARRAY] = "FUNCTION_OR_ARRAY";
    explanation[cSTRINGFUNCTION_OR_ARRAY] = "STRINGFUNCTION_OR_ARRAY";
    explanation[cPOKE] = "POKE";
    explanation[cPOKEFILE] = "POKEFILE";
    explanation[cSWAP] = "SWAP";
    explanation[cDUPLICATE] = "DUPLICATE";
    explanation[cDOCU] = "DOCU";
    explanation[cAND] = "AND";
    explanation[cOR] = "OR";
    explanation[cNOT] = "NOT";
    explanation[cLT] = "LT";
    explanation[cGT] = "GT";
    explanation[cLE] = "LE";
    explanation[cGE] = "GE";
    explanation[cEQ] = "EQ";
    explanation[cNE] = "NE";
    explanation[cSTREQ] = "STREQ";
    explanation[cSTRNE] = "STRNE";
    explanation[cPUSHSTRSYM] = "PUSHSTRSYM";
    explanation[cPOPSTRSYM] = "POPSTRSYM";
    explanation[cPUSHSTR] = "PUSHSTR";
    explanation[cCONCAT] = "CONCAT";
    explanation[cPUSHSTRPTR] = "PUSHSTRPTR";
    explanation[cCHANGESTRING] = "CHANGESTRING";
    explanation[cGLOB] = "GLOB";
    explanation[cPRINT] = "PRINT";
    explanation[cREAD] = "READ";
    explanation[cRESTORE] = "RESTORE";
    explanation[cQRESTORE] = "QRESTORE";
    explanation[cONESTRING] = "ONESTRING";
    explanation[cREADDATA] = "READDATA";
    explanation[cDATA] = "DATA";
    explanation[cOPEN] = "OPEN";
    explanation[cCHECKOPEN] = "CHECKOPEN";
    explanation[cCHECKSEEK] = "CHECKSEEK";
    explanation[cCLOSE] = "CLOSE";
    explanation[cPUSHSTREAM] = "cPUSHSTREAM";
    explanation[cPOPSTREAM] = "cPOPSTREAM";
    explanation[cSEEK] = "SEEK";
    explanation[cSEEK2] = "SEEK2";
    explanation[cTESTEOF] = "TESTEOF";
    explanation[cWAIT] = "WAIT";
    explanation[cBELL] = "BELL";
    explanation[cMOVE] = "MOVE";
    explanation[cCLEARSCR] = "CLEARSCR";
    explanation[cCOLOUR] = "COLOUR";
    explanation[cERROR] = "ERROR";
    explanation[cPUTCHAR] = "PUTCHAR";
    explanation[cOPENWIN] = "OPENWIN";
    explanation[cCLOSEWIN] = "CLOSEWIN";
    explanation[cTEXT] = "TEXT";
    explanation[cDOT] = "DOT";
    explanation[cLINE] = "LINE";
    explanation[cCIRCLE] = "CIRCLE";
}

namespace {

Command *new_spare(Command *prev) {
    Command *spare = static_cast<Command *>(my_malloc(sizeof(Command)));
    memset(spare, 0, sizeof(Command));
    spare->prev = prev;
    return spare;
}

// Appends one entry of the stack picture of the trace.
void describe_entry(char *out, size_t room, const StackEntry *entry) {
    const char *text = static_cast<const char *>(entry->data);
    switch (entry->type) {
        case stGOTO: snprintf(out, room, "goto"); break;
        case stSTRING: snprintf(out, room, "'%s'", text ? text : ""); break;
        case stSTRINGARRAYREF:
        case stNUMBERARRAYREF: snprintf(out, room, "%s()", text ? text : "ARRAY"); break;
        case stNUMBER: snprintf(out, room, "%g", entry->value); break;
        case stLABEL: snprintf(out, room, "label"); break;
        case stRETADD: snprintf(out, room, "retadd"); break;
        case stRETADDCALL: snprintf(out, room, "retaddcall"); break;
        case stFREE: snprintf(out, room, "free"); break;
        case stROOT: snprintf(out, room, "root"); break;
        case stSWITCH_MARK: snprintf(out, room, "switch_mark"); break;
        case stSWITCH_STRING: snprintf(out, room, "switch_string"); break;
        case stSWITCH_NUMBER: snprintf(out, room, "switch_number"); break;
        default: snprintf(out, room, "unknown"); break;
    }
}

}  // namespace

void init_commands() {
    cmdroot = cmdhead = new_spare(nullptr);
    lastcmd = nullptr;
    commandcount = 0;
}

Command *add_command(int type, const char *name) {
    if (infolevel > NOTE) std_diag("creating", type, name);
    Command *cmd = cmdhead;
    cmd->type = type;
    cmd->line = yylineno;
    cmd->library = currlib;
    cmd->serial = commandcount++;
    cmd->name = (name && *name) ? my_strdup(name) : nullptr;
    cmd->data = nullptr;
    cmd->target = nullptr;
    cmd->next_in_chain = nullptr;
    cmd->switch_id = get_switch_id();
    cmd->frame_slot = -1;
    cmd->frame = nullptr;
    cmd->seen = 0;
    if (type == cDATA && currlib && !currlib->first_data) {
        currlib->first_data = cmd;
        currlib->current_data = cmd;
    }
    if (name) {
        if (lastref) lastref->next_named = cmd;
        lastref = cmd;
    }
    Command *spare = new_spare(cmd);
    cmd->next = spare;
    lastcmd = cmd;
    cmdhead = spare;
    return cmd;
}

void std_diag(const char *label, int type, const char *name) {
    if (infolevel <= NOTE) return;
    char line[STRING_BUFFER_SIZE];
    size_t used;
    if (type > COMMAND_TYPES - 1 || type < 0)
        used = snprintf(line, sizeof line, "%s Illegal %d ", label, type);
    else if (name && *name)
        used = snprintf(line, sizeof line, "%s '%s' (%s) ", label, explanation[type], name);
    else
        used = snprintf(line, sizeof line, "%s '%s' ", label, explanation[type]);
    if (used >= sizeof line) used = sizeof line - 1;
    // The picture shows what lies above the root entry, top first.
    StackEntry *top = stackhead ? stackhead->next : nullptr;
    if (top && top != stackroot) {
        used += snprintf(line + used, sizeof line - used, "t[");
        int shown = 0, total = 0;
        for (StackEntry *entry = top; entry && entry != stackroot; entry = entry->next) ++total;
        for (StackEntry *entry = top; entry && entry != stackroot && shown < 5 && used < sizeof line - 1;
             entry = entry->next, ++shown) {
            if (shown && used < sizeof line - 1) line[used++] = ',';
            describe_entry(line + used, sizeof line - used, entry);
            used += strlen(line + used);
        }
        if (used < sizeof line - 1 && total > 5) used += snprintf(line + used, sizeof line - used, ";+%d", total - 5);
        if (used < sizeof line - 1) snprintf(line + used, sizeof line - used, "]b");
    }
    error(DEBUG, line);
}

#ifdef ORV_FUZZ
// Fuzzed programs loop forever easily: they stop after a budget of commands
// (fused runs count their passes too).
long fuzz_budget = 200000;
#endif

void run_it() {
    current = cmdroot;
    if (print_docu) {
        print_documentation();
        return;
    }
    optimize_program();
    while (current != cmdhead && endreason == erNONE) {
        Command *cmd = current;
#ifdef ORV_FUZZ
        if (--fuzz_budget < 0) {
            error(ERROR, "command budget of the fuzz build used up");
            break;
        }
#endif
        if (infolevel > NOTE) {
            // The trace shows every command as compiled.
            if (optimized) unfuse_all();
            std_diag("executing", cmd->type, cmd->name);
        }
        switch (cmd->type) {
            case cFUSED: run_fused(cmd); break;
            case cLABEL:
            case cSUBLINK:
            case cNOP:
            case cBREAK_HERE:
            case cCONTINUE_HERE:
            case cCONTINUE_CORRECTION:
            case cBREAK_MARK:
            case cUSER_FUNCTION:
            case cEND_FUNCTION:
            case cDOCU:
            case cDATA: break;
            case cGOTO:
            case cQGOTO:
            case cGOSUB:
            case cQGOSUB:
            case cCALL:
            case cQCALL: jump(cmd); break;
            case cRETURN:
            case cRET_FROM_FUN: myreturn(cmd); break;
            case cEND: endreason = erEND; continue;
            case cEXIT: {
                // Truncated toward zero; out-of-range values saturate instead of
                // overflowing the conversion.
                double value = pop(stNUMBER)->value;
                exitcode = value != value           ? 0
                           : value >= 2147483647.0  ? 2147483647
                           : value <= -2147483648.0 ? (-2147483647 - 1)
                                                    : static_cast<int>(value);
                endreason = erEXIT;
                continue;
            }
            case cBIND: {
                StackEntry *name = pop(stSTRING);
                char *output = my_strdup(static_cast<char *>(name->data));
                mybind(output);
                my_free(output);
                break;
            }
            case cDECIDE: decide(cmd); break;
            case cSKIPPER: skipper(); continue;
            case cFINDNOP: findnop(); break;
            case cEXCEPTION: exception(cmd); break;
            case cANDSHORT:
            case cORSHORT: logical_shortcut(cmd); break;
            case cSKIPONCE: skiponce(cmd); break;
            case cRESETSKIPONCE: resetskiponce(cmd); break;
            case cCOMPILE: compile(cmd); break;
            case cEXECUTE:
            case cEXECUTE2: execute(cmd); break;
            case cDIM: dim(cmd); break;
            case cFUNCTION: function(cmd); break;
            case cDOARRAY: doarray(cmd); break;
            case cARRAYLINK: arraylink(cmd); break;
            case cPUSHARRAYREF: pusharrayref(cmd); break;
            case cCLEARREFS: clearrefs(cmd); break;
            case cARRAYDIMENSION:
            case cARRAYSIZE: query_array(cmd); break;
            case cTOKEN:
            case cTOKEN2:
            case cSPLIT:
            case cSPLIT2: token(cmd); break;
            case cTOKENALT:
            case cTOKENALT2:
            case cSPLITALT:
            case cSPLITALT2: tokenalt(cmd); break;
            case cSTARTFOR: startfor(cmd); break;
            case cFORCHECK: forcheck(cmd); break;
            case cFORINCREMENT: forincrement(cmd); break;
            case cSWITCH_COMPARE: switch_compare(cmd); break;
            case cNEXT_CASE: next_case(cmd); break;
            case cBREAK:
            case cMINOR_BREAK: mybreak(cmd); break;
            case cCONTINUE: mycontinue(cmd); break;
            case cPUSH_SWITCH_MARK: push_switch_mark(cmd); break;
            case cCLEAN_SWITCH_MARK: clean_switch_mark(cmd); break;
            case cDBLADD:
            case cDBLMIN:
            case cDBLMUL:
            case cDBLDIV:
            case cDBLPOW: dblbin(cmd); break;
            case cNEGATE: negate(); break;
            case cPUSHDBLSYM: pushdblsym(cmd); break;
            case cPOP: pop(stANY); break;
            case cPOPDBLSYM: popdblsym(cmd); break;
            case cPUSHDBL: pushdbl(cmd); break;
            case cREQUIRE: require(cmd); break;
            case cPUSHFREE: push()->type = stFREE; break;
            case cMAKELOCAL: makelocal(cmd); break;
            case cMAKESTATIC: makestatic(cmd); break;
            case cNUMPARAM: numparam(cmd); break;
            case cPUSHSYMLIST: pushsymlist_for(cmd); break;
            case cPOPSYMLIST: popsymlist(); break;
            case cRETVAL: retval(cmd); break;
            case cFUNCTION_OR_ARRAY:
            case cSTRINGFUNCTION_OR_ARRAY: function_or_array(cmd); continue;
            case cPOKE: poke(cmd); break;
            case cPOKEFILE: pokefile(cmd); break;
            case cSWAP: swap(); break;
            case cDUPLICATE: duplicate(); break;
            case cAND:
            case cOR:
            case cNOT: boole(cmd); break;
            case cLT:
            case cGT:
            case cLE:
            case cGE:
            case cEQ:
            case cNE: dblrelop(cmd); break;
            case cSTREQ:
            case cSTRNE:
            case cSTRLT:
            case cSTRLE:
            case cSTRGT:
            case cSTRGE: strrelop(cmd); break;
            case cPUSHSTRSYM: pushstrsym(cmd); break;
            case cPOPSTRSYM: popstrsym(cmd); break;
            case cPUSHSTR: pushstr(cmd); break;
            case cCONCAT: concat(); break;
            case cPUSHSTRPTR: pushstrptr(cmd); break;
            case cCHANGESTRING: changestring(cmd); break;
            case cGLOB: glob(cmd); break;
            case cPRINT: print(cmd); break;
            case cREAD: myread(cmd); break;
            case cRESTORE:
            case cQRESTORE: restore(cmd); break;
            case cONESTRING: onestring(static_cast<const char *>(cmd->data)); break;
            case cREADDATA: readdata(cmd); break;
            case cOPEN: myopen(cmd); break;
            case cCHECKOPEN:
            case cCHECKSEEK: checkopen(); break;
            case cCLOSE: myclose(); break;
            case cPUSHSTREAM: push_switch(cmd); break;
            case cPOPSTREAM: pop_switch(); break;
            case cSEEK:
            case cSEEK2: myseek(cmd); break;
            case cTESTEOF: testeof(cmd); break;
            case cWAIT: mywait(); break;
            case cBELL: mybell(); break;
            case cMOVE: mymove(); break;
            case cCLEARSCR: clearscreen(); break;
            case cCOLOUR: colour(cmd); break;
            case cCHKPROMPT: chkprompt(); break;
            case cERROR: do_error(cmd); break;
            case cPUTCHAR: putchars(); break;
            default:
                if (cmd->type >= cOPENWIN && cmd->type <= cDRAWCURVE) {
                    gui_command(cmd);
                    break;
                }
                errorf(ERROR, "Command %s (%d, right before '%s') not implemented",
                       cmd->type >= 0 && cmd->type < COMMAND_TYPES ? explanation[cmd->type] : "???", cmd->type,
                       cmd->type >= 0 && cmd->type + 1 < COMMAND_TYPES ? explanation[cmd->type + 1] : "???");
                continue;
        }
        current = current->next;
    }
    program_state = psFINISHED;
    switch (errorlevel) {
        case FATAL: error(FATAL, "Program terminated due to FATAL error"); break;
        case ERROR: error(ERROR, "Program stopped due to an error"); break;
        case WARNING: error(WARNING, "Program ended with a warning"); break;
        case NOTE:
        case DEBUG: error(NOTE, "Program ended normally."); break;
        default: break;
    }
}
