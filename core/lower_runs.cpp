// Lowering runs of commands into fused runs: numeric runs (constants,
// variables, arithmetic, comparisons, stores, element access, decisions, a
// for loop's next pass from its grammar record), the entries and exits of
// subroutines run as sequences, cases of a switch and string appends.
#include "case_table.h"
#include "fused.h"
#include "fused_string_stores.h"
#include "fused_string_tests.h"

namespace fastpath {

// Stack effect of a command that may join a run (the cfRUN rows of the
// command table); false for any other. `ends` is set for the commands that
// end a run.
bool effect(const Command *cmd, int &pops, int &pushes, bool &ends) {
    const CommandTraits &traits = command_traits[cmd->type];
    ends = false;
    pops = 0;
    pushes = 0;
    if (!(traits.flags & cfRUN)) return false;
    // Whether it joins depends on its operands for these.
    switch (cmd->type) {
        case cPUSHDBL:
            if (!cmd->data) return false;
            break;
        case cPUSHDBLSYM:
        case cPOPDBLSYM:
            if (!cmd->name) return false;
            break;
        case cFUNCTION:
            if (!pure_function(cmd->count)) return false;
            pops = function_arg_count(cmd->count);
            pushes = 1;
            return true;
        case cDOARRAY:
            if (cmd->aux != 0 && cmd->aux != 1) return false;
            return true;  // the stack effect depends on the index list
        case cFUNCTION_OR_ARRAY: return true;
        default: break;
    }
    ends = traits.flags & cfENDS;
    pops = traits.pops;
    pushes = traits.pushes;
    return true;
}

int plain_code(int type) {
    switch (type) {
        case cDBLADD: return oADD;
        case cDBLMIN: return oSUB;
        case cDBLMUL: return oMUL;
        case cDBLDIV: return oDIV;
        case cDBLPOW: return oPOW;
        case cLT: return oLT;
        case cGT: return oGT;
        case cLE: return oLE;
        case cGE: return oGE;
        case cEQ: return oEQ;
        case cNE: return oNE;
        case cAND: return oAND;
        case cOR: return oOR;
        case cNEGATE: return oNEG;
        case cNOT: return oNOT;
        case cFORCHECK: return oFORCHECK;
        case cDECIDE: return oDECIDE;
        case cGOTO:
        case cQGOTO: return oGOTO;
        case cANDSHORT:
        case cORSHORT: return oSHORT;
        default: return oCALL;
    }
}

// The form of a binary operation with a constant or variable right operand.
int folded_code(int code, bool constant) {
    if (constant) {
        switch (code) {
            case oADD: return oADDK;
            case oSUB: return oSUBK;
            case oMUL: return oMULK;
            case oLT: return oLTK;
            case oGT: return oGTK;
            case oLE: return oLEK;
            case oGE: return oGEK;
            case oEQ: return oEQK;
            case oNE: return oNEK;
            default: return -1;
        }
    }
    switch (code) {
        case oADD: return oADDV;
        case oSUB: return oSUBV;
        case oMUL: return oMULV;
        default: return -1;
    }
}

// Runs one command of a run by its own executor.
void execute_plain(Command *cmd) {
    switch (cmd->type) {
        case cPUSHDBL: pushdbl(cmd); break;
        case cPUSHDBLSYM: pushdblsym(cmd); break;
        case cPUSHSTRSYM: pushstrsym(cmd); break;
        case cPUSHSTR: pushstr(cmd); break;
        case cPOPDBLSYM: popdblsym(cmd); break;
        case cDBLADD:
        case cDBLMIN:
        case cDBLMUL:
        case cDBLDIV:
        case cDBLPOW: dblbin(cmd); break;
        case cNEGATE: negate(); break;
        case cLT:
        case cGT:
        case cLE:
        case cGE:
        case cEQ:
        case cNE: dblrelop(cmd); break;
        case cAND:
        case cOR:
        case cNOT: boole(cmd); break;
        case cFUNCTION: function(cmd); break;
        case cFORCHECK: forcheck(cmd); break;
        case cFORINCREMENT: forincrement(cmd); break;
        case cDECIDE: decide(cmd); break;
        case cANDSHORT:
        case cORSHORT: logical_shortcut(cmd); break;
        default: break;
    }
}

// Runs a command of a run by its own executor, a fused head (this run's or,
// in a segment, another's) as itself.
void execute_original(Fused *, Command *cmd) {
    if (cmd->type != cFUSED) {
        execute_plain(cmd);
        return;
    }
    Fused *own = static_cast<Fused *>(cmd->data);
    cmd->type = own->type;
    cmd->data = own->data;
    execute_plain(cmd);
    // The executor may have left the run (an error); the fused form stays.
    cmd->type = cFUSED;
    cmd->data = own;
}

void remember(Fused *fused) {
    if (fused_count == fused_room) {
        fused_room = fused_room ? fused_room * 2 : 64;
        all_fused = static_cast<Fused **>(my_realloc(all_fused, sizeof(Fused *) * fused_room));
    }
    fused->slot = fused_count;
    all_fused[fused_count++] = fused;
}

int own_type(const Command *cmd) {
    return cmd->type == cFUSED ? static_cast<const Fused *>(cmd->data)->type : cmd->type;
}

const char *text_of(const Command *cmd) {
    const void *data = cmd->type == cFUSED ? static_cast<const Fused *>(cmd->data)->data : cmd->data;
    return static_cast<const char *>(data);
}

// The for loop whose next pass starts at `cmd`, when it is a SKIPONCE the
// grammar recorded.
const ForLoop *recorded_loop(const Command *cmd) {
    return cmd && cmd != cmdhead && cmd->type == cSKIPONCE ? for_loop_of(cmd) : nullptr;
}

// Commands of the entry and exit of subroutines, which a sequence runs by
// their own executors without going through the run loop between them.
bool in_sequence(int type) { return command_has(type, cfSEQUENCE); }

void execute_in_sequence(int type, Command *cmd) {
    switch (type) {
        case cPUSHSYMLIST: pushsymlist_for(cmd); break;
        case cCLEARREFS: clearrefs(cmd); break;
        case cNUMPARAM: numparam(cmd); break;
        case cREQUIRE: {
            // The supplied argument is of the expected kind: nothing to do.
            StackEntry *top = stackhead->next;
            if (!top || top->type != cmd->count) require(cmd);
            break;
        }
        case cMAKELOCAL: makelocal(cmd); break;
        case cPOPDBLSYM: {
            StackEntry *top = stackhead->next;
            if (stackhead != stackroot && top && top->type == stNUMBER) {
                *number_slot(cmd) = top->value;
                stackhead = top;
            } else {
                popdblsym(cmd);
            }
            break;
        }
        case cPOPSTRSYM: popstrsym(cmd); break;
        case cPOP:
            if (stackhead != stackroot)
                stackhead = stackhead->next;
            else
                pop(stANY);
            break;
        case cPOPSYMLIST: popsymlist(); break;
        case cRETVAL:
            // The declared kind is returned and nothing is traced: only the
            // value and the return address change places.
            if (cmd->count == cmd->aux && infolevel < DEBUG)
                swap();
            else
                retval(cmd);
            break;
        case cRET_FROM_FUN: myreturn(cmd); break;
        case cPUSH_SWITCH_MARK: push_switch_mark(cmd); break;
        default: execute_plain(cmd); break;
    }
}

// Makes `first` stand for the run of `count` operations ending at `last`;
// returns the command after the run.
Command *install_run(Command *first, Command *last, const Op *ops, int count, bool sequence, int preload,
                     int absorbed) {
    Fused *fused = static_cast<Fused *>(my_malloc(sizeof(Fused) + sizeof(Op) * count));
    fused->sequence = sequence;
    fused->numeric = !sequence;
    fused->append = 0;
    fused->head = first;
    fused->type = first->type;
    fused->data = first->data;
    fused->preload = preload;
    fused->absorbed = absorbed;
    fused->last = last;
    fused->count = count;
    fused->own_count = count;
    fused->depth = 0;
    fused->segment = nullptr;
    fused->base = fused->start = fused->ops;
    memcpy(fused->ops, ops, sizeof(Op) * count);
    fused->ops[count] = Op{};
    fused->ops[count].code = oEND;
    first->type = cFUSED;
    first->data = fused;
    remember(fused);
    return last->next;
}

// Whether `cmd` pushes a string variable that the subroutine's way out
// right after it releases: a parameter or first local (the slots a call
// fills before its body runs are the call's own symbols), read by a
// PUSHSTRSYM that lends its text to no function.
bool returns_own_string(const Command *cmd) {
    if (cmd->type != cPUSHSTRSYM || cmd->aux == LEND_TEXT || !cmd->frame || cmd->frame_slot < 0 ||
        cmd->frame_slot >= cmd->frame->entry_slots)
        return false;
    const Command *clear = cmd->next;
    const SubExit *exit = clear != cmdhead && clear->type == cCLEARREFS ? sub_exit_of(clear) : nullptr;
    return exit && exit->retval->count == 2 && exit->retval->aux == 2;
}

Command *build_sequence(Command *first) {
    Op ops[MAX_OPS];
    int count = 0;
    Command *cmd = first, *last = nullptr;
    while (cmd && cmd != cmdhead && count < MAX_OPS &&
           (in_sequence(cmd->type) || (cmd == first && leads_sequence(cmd->type)))) {
        Op op{};
        op.code = oCALL;
        op.cmd = cmd;
        op.last = cmd;
        ops[count++] = op;
        last = cmd;
        if (cmd->type == cRET_FROM_FUN) break;
        cmd = cmd->next;
    }
    if (count < 2) return first->next;
    // The way out of a subroutine (its grammar record), whole in the
    // sequence: marked, to be taken at once.
    for (int i = 0; i + 3 < count; ++i) {
        const SubExit *exit = ops[i].cmd->type == cCLEARREFS ? sub_exit_of(ops[i].cmd) : nullptr;
        if (exit && ops[i + 3].cmd == exit->back) ops[i].mode = 1;
    }
    // The call's own string returned: its text is moved, not copied.
    if (count > 1 && ops[1].mode == 1 && returns_own_string(first)) ops[0].mode = 4;
    return install_run(first, last, ops, count, true, 0, count);
}

// The RET_FROM_FUN of the way out of a numeric subroutine that starts at
// `clear` (CLEARREFS, POPSYMLIST, RETVAL of a number, RET_FROM_FUN); null if
// `clear` starts none.
Command *numeric_return(Command *clear) {
    const SubExit *exit = clear->type == cCLEARREFS ? sub_exit_of(clear) : nullptr;
    if (!exit || exit->retval->count != 1 || exit->retval->aux != 1) return nullptr;
    return exit->back;
}

bool ends_run(int code) {
    switch (code) {
        case oGOTO:
        case oFORLOOP:
        case oDECIDE:
        case oSHORT:
        case oUCALL:
        case oSWITCH:
        case oON: return true;
        default: return false;
    }
}

// The operation that pushes b op k or b op c, for the operation with k or c.
int push_form(int code) {
    switch (code) {
        case oADDK: return oPADDK;
        case oSUBK: return oPSUBK;
        case oMULK: return oPMULK;
        case oDIVK: return oPDIVK;
        case oADDV: return oPADDV;
        case oSUBV: return oPSUBV;
        case oMULV: return oPMULV;
        case oMODK: return oPMODK;
        default: return -1;
    }
}

// The operation that stores b op k or b op c, for the one that pushes it.
int store_form(int code) { return code >= oPADDK && code <= oPMODK ? oSADDK + (code - oPADDK) : -1; }

// Whether none of the operations can leave the run (or jump within it):
// constants, variables, arithmetic but powers, comparisons, logic, the
// built-in functions and the forms with an operand folded in (ranges of
// the list of operations).
bool all_stay(const Op *op, const Op *end) {
    for (; op != end; ++op) {
        int code = op->code;
        bool stays = code == oK || code == oV || code == oVF || code == oVFN || (code >= oADD && code <= oDIV) ||
                     (code >= oNEG && code <= oFN) || code == oMOD || code == oMODK ||
                     (code >= oADDK && code <= oDIVK) || (code >= oPADDK && code <= oPMODK);
        if (!stays) return false;
    }
    return true;
}

bool all_quiet(const Op *op, const Op *end) {
    if (!all_stay(op, end)) return false;
    for (; op != end; ++op)
        if (op->code == oDIV) return false;
    return true;
}

// Gathers a numeric run into operations, command by command: its state is
// the operations so far, the depth of the numbers they leave (negative:
// numbers taken from below the run), the lowest depth reached, the commands
// absorbed and the last of them.
class RunCollector {
public:
    RunCollector(Op *ops, Command *stop = nullptr) : ops(ops), stop(stop) {}

    void collect(Command *first) {
        Command *cmd = first;
        while (cmd && cmd != cmdhead && cmd != stop && count < MAX_OPS - 2) {
            if (lists == 0 && short_at < 0 && may_start_string_store(cmd->type))
                if (Command *store = lower_string_store(cmd, ops, count, MAX_OPS - 2,
                                                        MAX_DEPTH - MAX_PRELOAD - 2 - depth, absorbed)) {
                    // A string assignment: one operation that leaves no number.
                    last = store;
                    cmd = store->next;
                    continue;
                }
            if (int step = StringTestLowering::step(*this, cmd)) {
                if (step == StringTestLowering::sSTOP) break;
                continue;
            }
            if (short_at >= 0 && cmd->type == cLABEL) {
                if (!close_short_cut(cmd)) break;
                continue;
            }
            if (open_short_cut(cmd)) continue;
            int pops, pushes;
            bool ends;
            if (lists == 0 && short_at < 0 && depth >= 1 && cmd->type == cFUNCTION && cmd->count == fCHR)
                if (Command *store = lower_string_store_at_chr(cmd, ops, count, MAX_OPS - 2,
                                                               MAX_DEPTH - MAX_PRELOAD - 2 - depth, absorbed)) {
                    // chr$ of the number on top starts a string assignment.
                    --depth;
                    last = store;
                    cmd = store->next;
                    continue;
                }
            if (!effect(cmd, pops, pushes, ends)) break;
            if (short_at >= 0 && ends) break;
            if (cmd->type == cFUNCTION_OR_ARRAY && names_subroutine(cmd->name)) {
                // A call ends the run: what follows runs when the call returns.
                if (lists == 1 && short_at < 0) take_call(cmd);
                break;
            }
            if (!take(cmd, pops, pushes, ends)) break;
            cmd = cmd->next;
            if (ends) break;
        }
        finish(cmd);
    }

    Op *ops;
    Command *stop;  // where the run ends at the latest (null: wherever it must)
    int count = 0, depth = 0, lowest = 0, absorbed = 0;
    Command *last = nullptr;

private:
    // String comparisons in the run (fused_string_tests.h).
    friend struct StringTestLowering;
    StringTest string_test;
    // An index list (from its free entry to its array command) joins the run
    // whole or not at all: the state before its free entry is kept to go
    // back to. Depths can be negative (numbers preloaded from below), so "no
    // list" needs a value no depth takes.
    static constexpr int NO_LIST = INT_MIN;
    struct Saved {
        int count, depth, lowest, absorbed;
        Command *last;
    };
    Saved state() const { return {count, depth, lowest, absorbed, last}; }
    void restore(const Saved &saved) {
        count = saved.count;
        depth = saved.depth;
        lowest = saved.lowest;
        absorbed = saved.absorbed;
        last = saved.last;
    }
    // The open index lists, innermost last (an element's index may read
    // another element): the depth of each one's free entry and the state
    // before it. `free_at` is the innermost one's; `closed` is the state
    // before the list an element operation has just closed.
    static constexpr int MAX_LISTS = 8;
    int free_at = NO_LIST;
    int lists = 0;
    int free_depth[MAX_LISTS] = {};
    Saved saved[MAX_LISTS] = {};
    Saved closed{};
    void open_list() {
        saved[lists] = state();
        free_depth[lists++] = depth;
        free_at = depth;
    }
    void close_list() {
        closed = saved[--lists];
        free_at = lists ? free_depth[lists - 1] : NO_LIST;
    }
    // The free entries of the lists still open, as bits of the depths they
    // lie at counted from the lowest a run may preload (build_run moves them
    // to the positions of the run's values once its preload is known).
    unsigned open_frees() const {
        unsigned frees = 0;
        for (int i = 0; i < lists; ++i) frees |= 1u << (free_depth[i] + MAX_PRELOAD);
        return frees;
    }
    // An and/or with its short cut (the grammar's record): from the short
    // cut over its goto, the right operand and its label to the and/or
    // itself; else the run ends at the short cut.
    int short_at = -1, short_depth = 0;
    const ShortCut *short_cut = nullptr;
    Saved before_short{};

    // A short cut with its goto: the skip over the right operand.
    bool open_short_cut(Command *&cmd) {
        if ((cmd->type != cANDSHORT && cmd->type != cORSHORT) || short_at >= 0 || free_at != NO_LIST ||
            depth - 1 < lowest - MAX_PRELOAD || depth < 1 + lowest)
            return false;
        const ShortCut *cut = short_cut_of(cmd);
        if (!cut || !cut->label || !cut->combine) return false;
        before_short = state();
        Op op{};
        op.code = oSKIPIF;
        op.cmd = cmd;
        op.last = cmd;
        op.mode = cmd->type == cORSHORT;
        op.pops = 1;
        op.pushes = 0;  // see went_past
        short_at = count;
        ops[count++] = op;
        short_depth = depth;
        short_cut = cut;
        absorbed += 2;
        last = cut->jump;
        cmd = cut->jump->next;
        return true;
    }

    // The label of the open short cut and the and/or after it, neither of
    // them the head of a run of its own.
    bool close_short_cut(Command *&cmd) {
        Command *combine = short_cut->combine;
        if (cmd != short_cut->label || depth != short_depth + 1 || combine->type == cFUSED) return false;
        Op op{};
        op.code = combine->type == cAND ? oAND : oOR;
        op.cmd = combine;
        op.last = combine;
        op.pops = 2;
        op.pushes = 1;
        ops[count++] = op;
        ops[short_at].kind = count - short_at;
        short_at = -1;
        depth -= 1;
        absorbed += 2;
        last = combine;
        cmd = combine->next;
        return true;
    }

    // A call of a subroutine with the numbers of the index list as its
    // arguments.
    void take_call(Command *cmd) {
        Op op{};
        op.code = oUCALL;
        op.cmd = cmd;
        op.last = cmd;
        op.kind = depth - free_at - 1;
        op.pops = static_cast<signed char>(depth - free_at);
        op.pushes = 1;
        int at = saved[lists - 1].count;
        if (ops[at].code == oFREE && all_stay(ops + at + 1, ops + count)) {
            // Nothing in the argument list leaves the run: its free entry
            // is needed only when the call is made the plain way.
            memmove(ops + at, ops + at + 1, sizeof(Op) * (count - at - 1));
            --count;
            op.mode = 1;
        }
        ops[count++] = op;
        depth = free_at + 1;
        last = cmd;
        ++absorbed;
        close_list();
    }

    // Takes one command with its stack effect; false when the run ends
    // before it.
    bool take(Command *cmd, int pops, int pushes, bool ends) {
        bool array = cmd->type == cDOARRAY || cmd->type == cFUNCTION_OR_ARRAY;
        int mode = 0, indices = 0;
        if (array) {
            if (free_at == NO_LIST) return false;
            mode = cmd->type == cDOARRAY ? cmd->aux : 0;
            indices = depth - free_at - 1 - (mode == 1 ? 1 : 0);
            if (indices < 1 || indices > MAX_DIMENSIONS) return false;
            pops = depth - free_at;
            pushes = mode == 0 ? 1 : 0;
        }
        if (cmd->type == cPUSHFREE) {
            if (lists == MAX_LISTS) return false;
        } else if (free_at != NO_LIST && !array) {
            // Nothing inside an index list may reach below its free entry or
            // leave the run.
            if (ends || depth - pops <= free_at || cmd->type == cFORINCREMENT) return false;
        }
        int below = depth - pops;
        if (below < lowest && -below > MAX_PRELOAD) return false;
        // Room for the preloaded numbers below and a short cut's copy above.
        if (depth + pushes > MAX_DEPTH - MAX_PRELOAD - 2) return false;
        Op op = operation(cmd, pops, pushes, mode, indices);
        if (cmd->type == cPUSHFREE) open_list();
        if (array) {
            close_list();
            if (mode == 0) op.frees = open_frees();
        }
        if (!fold(op, array) && !combine_store(op)) {
            if (array) combine_element(op);
            ops[count++] = op;
        }
        if (below < lowest) lowest = below;
        depth = below + pushes;
        last = cmd;
        ++absorbed;
        return true;
    }

    static Op operation(Command *cmd, int pops, int pushes, int mode, int indices) {
        Op op{};
        op.cmd = cmd;
        op.last = cmd;
        op.pops = static_cast<signed char>(pops);
        op.pushes = static_cast<signed char>(pushes);
        switch (cmd->type) {
            case cPUSHDBL:
                op.code = oK;
                op.k = *static_cast<double *>(cmd->data);
                break;
            case cPUSHDBLSYM: op.code = oV; break;
            case cPOPDBLSYM: op.code = oST; break;
            case cPUSHFREE: op.code = oFREE; break;
            case cDOARRAY:
            case cFUNCTION_OR_ARRAY:
                op.code = indices > 1 ? oARRAY : mode == 0 ? oAGET1 : oASET1;
                op.kind = indices;
                op.mode = static_cast<signed char>(mode);
                break;
            case cFUNCTION:
                op.code = cmd->count == fMOD ? oMOD : oFN;
                op.kind = cmd->count;
                break;
            default: op.code = static_cast<unsigned char>(plain_code(cmd->type)); break;
        }
        return op;
    }

    // Folds a constant or variable pushed right before a binary operation
    // into it (and b op k, b op c into one operation); true when done.
    bool fold(const Op &op, bool array) {
        if (count == 0 || op.pops != 2 || array || op.code == oCALL || op.code == oFN) return false;
        Op &previous = ops[count - 1];
        int folded = -1;
        if (op.code == oMOD)
            folded = previous.code == oK ? oMODK : -1;
        else if (previous.code == oK && op.code == oDIV)
            folded = std::fabs(previous.k) < DBL_MIN ? -1 : oDIVK;
        else if (previous.code == oK)
            folded = folded_code(op.code, true);
        else if (previous.code == oV)
            folded = folded_code(op.code, false);
        if (folded < 0) return false;
        previous.code = static_cast<unsigned char>(folded);
        if (folded == oMODK) previous.mode = whole_divisor(previous.k);
        previous.last = op.cmd;
        previous.pops = 1;
        previous.pushes = 1;
        if (count >= 2 && ops[count - 2].code == oV && push_form(folded) >= 0) {
            // b op k or b op c: one operation.
            Op &load = ops[count - 2];
            load.code = static_cast<unsigned char>(push_form(folded));
            load.k = previous.k;
            if (folded == oMODK) load.mode = previous.mode;
            load.cmd2 = previous.cmd;
            load.last = op.cmd;
            --count;
        }
        return true;
    }

    // a = b op k or a = b op c: one operation; true when done.
    bool combine_store(const Op &op) {
        if (op.code != oST || count < 1 || store_form(ops[count - 1].code) < 0) return false;
        Op &operation = ops[count - 1];
        operation.code = static_cast<unsigned char>(store_form(operation.code));
        operation.last = op.cmd;
        operation.pops = operation.pushes = 0;
        return true;
    }

    // The forms of element access that take in their index list.
    void combine_element(Op &op) {
        if (op.code == oAGET1 && count >= 2 && ops[count - 1].code == oV && ops[count - 2].code == oFREE) {
            op.code = oAGETV;
            op.cmd2 = ops[count - 1].cmd;
            op.pops = 0;
            count -= 2;
        } else if (op.code == oASET1 && count >= 3 && ops[count - 1].code == oK && ops[count - 2].code == oV &&
                   ops[count - 3].code == oFREE) {
            op.code = oASETVK;
            op.cmd2 = ops[count - 2].cmd;
            op.k = ops[count - 1].k;
            count -= 3;
        } else if ((op.code == oAGET1 || op.code == oASET1 || (op.code == oARRAY && op.kind == 2)) &&
                   ops[closed.count].code == oFREE && all_stay(ops + closed.count + 1, ops + count)) {
            // Nothing in the index list leaves the run: its free entry is
            // needed only when the array command runs as itself.
            memmove(ops + closed.count, ops + closed.count + 1, sizeof(Op) * (count - closed.count - 1));
            --count;
            if (op.code == oARRAY)
                op.code = op.mode == 0 ? oAGET2 : oASET2;
            else
                op.code = op.code == oAGET1 ? oAGETX : oASETX;
        }
        // Element operations note in `pushes` that their command has been
        // found to be a plain element (see vector_of).
        op.pushes = 0;
    }

    // The end of the run at `cmd`: a numeric return after it joins; a run
    // that ended inside an index list or a short cut goes back to before it.
    void finish(Command *cmd) {
        if (StringTestLowering::abandon(*this)) cmd = nullptr;
        if (free_at == NO_LIST && short_at < 0 && cmd && cmd != cmdhead && count > 0 && count < MAX_OPS - 2 &&
            !ends_run(ops[count - 1].code))
            if (Command *done = numeric_return(cmd)) {
                // The number on top is returned from the subroutine.
                Op op{};
                op.code = oRETURN;
                op.cmd = cmd;
                op.last = done;
                ops[count++] = op;
                absorbed += 4;
                last = done;
            }
        if (free_at == NO_LIST && short_at < 0 && cmd && cmd != cmdhead && cmd->type == cSKIPPER && depth == 1 &&
            lowest == 0 && count > 0 && count < MAX_OPS - 2 && !ends_run(ops[count - 1].code)) {
            // The number on top chooses from an on-list.
            Op op{};
            op.code = oON;
            op.cmd = op.last = cmd;
            op.pops = 1;
            ops[count++] = op;
            ++absorbed;
            depth = 0;
            last = cmd;
        }
        // The run ended inside an index list: it ends before its free entry.
        if (lists) restore(saved[0]);
        if (short_at >= 0) {
            // The right operand did not join: the run ends at the short cut.
            Command *shortcut = ops[short_at].cmd;
            restore(before_short);
            absorbed += 1;
            Op op{};
            op.code = oSHORT;
            op.cmd = shortcut;
            op.last = shortcut;
            op.pops = 1;
            op.pushes = 1;
            ops[count++] = op;
            last = shortcut;
        }
    }
};

// Gathers the numeric run that starts at `first` into `ops`.
void collect(Command *first, Op *ops, int &count, int &depth, int &lowest, int &absorbed, Command *&last) {
    RunCollector run(ops);
    run.collect(first);
    count = run.count;
    depth = run.depth;
    lowest = run.lowest;
    absorbed = run.absorbed;
    last = run.last;
}

void collect_until(Command *first, Command *stop, Op *ops, int &count, int &depth, int &lowest, Command *&last) {
    RunCollector run(ops, stop);
    run.collect(first);
    count = run.count;
    depth = run.depth;
    lowest = run.lowest;
    last = run.last;
}

Command *build_append(Command *first);

// The case test whose constant is pushed by `value` and which starts a
// chain (see CaseTest), or null.
const CaseTest *first_case_test(Command *value) {
    if (!value || value == cmdhead || (value->type != cPUSHSTR && value->type != cPUSHDBL) ||
        (value->type == cPUSHDBL && !value->data))
        return nullptr;
    Command *compare = value->next;
    if (!compare || compare == cmdhead || compare->type != cSWITCH_COMPARE) return nullptr;
    const CaseTest *test = case_test_of(compare);
    return test && test->value == value ? test : nullptr;
}

// The operations of a case test: the constant (taken as decide_case says),
// SWITCH_COMPARE and DECIDE.
void case_ops(const CaseTest *test, Op *ops) {
    Command *cmd = test->value;
    for (int i = 0; i < 3; ++i) {
        ops[i] = Op{};
        ops[i].code = oCALL;
        ops[i].cmd = ops[i].last = cmd;
        cmd = cmd->next;
    }
    ops[0].mode = 2;
    // The first test of a chain looks the selector up among all of them.
    if (!test->chained) case_table_of(test);
}

// case "text" and case number: the constant, SWITCH_COMPARE and DECIDE.
// The constant is compared with the switch's value where it lies, without
// a copy on the stack; mixed kinds take the plain way (which reports them).
Command *build_case(Command *first) {
    const CaseTest *test = first_case_test(first);
    if (!test) return nullptr;
    Op ops[3];
    case_ops(test, ops);
    return install_run(first, test->decide, ops, 3, true, 0, 3);
}

Command *past_markers(Command *cmd) {
    while (cmd && cmd != cmdhead && is_marker(cmd->type)) cmd = cmd->next;
    return cmd;
}

// The start of a switch on a number, up to its first case test of numbers:
// the mark, the value's numeric run and the test, whose
// table the value enters at once (the markers between them do nothing).
Command *build_number_switch(Command *first) {
    Command *selector = past_markers(first->next);
    if (!selector || selector == cmdhead) return nullptr;
    Op ops[MAX_OPS + 2];
    int count, depth, lowest, absorbed;
    Command *last;
    collect(selector, ops + 1, count, depth, lowest, absorbed, last);
    if (!last || count < 1 || count > MAX_OPS - 3 || depth != 1 || lowest != 0 || ends_run(ops[count].code))
        return nullptr;
    const CaseTest *test = first_case_test(past_markers(last->next));
    if (!test || test->chained || test->value->type != cPUSHDBL) return nullptr;
    if (!case_table_of(test)) return nullptr;
    ops[0] = Op{};
    ops[0].code = oMARK;
    ops[0].mode = 1;
    ops[0].cmd = ops[0].last = first;
    Op &enter = ops[count + 1];
    enter = Op{};
    enter.code = oSWITCH;
    enter.cmd = test->value;
    enter.last = test->decide;
    enter.pops = 1;
    absorbed = 0;
    for (Command *cmd = first; cmd != test->decide->next; cmd = cmd->next) ++absorbed;
    return install_run(first, test->decide, ops, count + 2, false, 0, absorbed);
}

// The start of a switch on a variable, up to its first case test: the mark,
// the variable's value and the test, in one sequence (the markers between
// them do nothing).
Command *build_switch_entry(Command *first) {
    Command *selector = past_markers(first->next);
    if (!selector || selector == cmdhead || (selector->type != cPUSHDBLSYM && selector->type != cPUSHSTRSYM) ||
        !selector->name)
        return nullptr;
    const CaseTest *test = first_case_test(past_markers(selector->next));
    if (!test || test->chained) return nullptr;
    Op ops[5] = {};
    ops[0].code = ops[1].code = oCALL;
    ops[0].cmd = ops[0].last = first;
    ops[1].cmd = ops[1].last = selector;
    case_ops(test, ops + 2);
    int absorbed = 0;
    for (Command *cmd = first; cmd != test->decide->next; cmd = cmd->next) ++absorbed;
    return install_run(first, test->decide, ops, 5, true, 0, absorbed);
}

// The first test of a chain goes on in the body of the case the selector
// matches, or after the chain (see case_table.h); any other test decides
// as DECIDE does. A selector of the other kind has the constant pushed and
// the test made the plain way (which reports it).
[[gnu::noinline]] bool decide_case(const Fused *, Command *decide) {
    StackEntry *selector = stackhead->next;
    const CaseTest *test = case_test_of(decide->prev);
    const void *constant =
        test->value->type == cFUSED ? static_cast<const Fused *>(test->value->data)->data : test->value->data;
    bool match;
    if (own_type(test->value) == cPUSHSTR) {
        if (selector->type == stSWITCH_STRING) {
            match = true;  // an earlier case matched: this one follows on
        } else if (selector->type == stSTRING) {
            const char *text = selector->data ? static_cast<const char *>(selector->data) : "";
            if (test->table) {
                current = case_for_text(test->table, text);
                return true;
            }
            match = strcmp(text, constant ? static_cast<const char *>(constant) : "") == 0;
        } else {
            push_string(static_cast<const char *>(constant));
            current = test->value;
            return true;
        }
    } else {
        if (selector->type == stSWITCH_NUMBER) {
            match = true;
        } else if (selector->type == stNUMBER) {
            if (test->table) {
                current = case_for_number(test->table, selector->value);
                return true;
            }
            match = selector->value == *static_cast<const double *>(constant);
        } else {
            push_number(*static_cast<const double *>(constant));
            current = test->value;
            return true;
        }
    }
    // As DECIDE: when the case holds, the jump to the next case is skipped.
    current = match ? decide->next : decide;
    return true;
}

// read of items into variables: each READDATA and the POPSTRSYM or
// POPDBLSYM of a variable after it, in one sequence whose pairs store the
// item straight into the variable (see read_pair).
bool read_pair_at(const Command *cmd) {
    if (!cmd || cmd == cmdhead || cmd->type != cREADDATA) return false;
    const Command *store = cmd->next;
    if (!store || store == cmdhead || !store->name) return false;
    return (cmd->aux == 's' && store->type == cPOPSTRSYM) || (cmd->aux == 'd' && store->type == cPOPDBLSYM);
}

Command *build_read(Command *first) {
    Op ops[MAX_OPS];
    int count = 0, absorbed = 0;
    Command *cmd = first, *last = nullptr;
    while (count < MAX_OPS && read_pair_at(cmd)) {
        Op op{};
        op.code = oCALL;
        op.mode = 3;
        op.cmd = cmd;
        op.last = last = cmd->next;
        ops[count++] = op;
        absorbed += 2;
        cmd = last->next;
    }
    if (!count) return nullptr;
    return install_run(first, last, ops, count, true, 0, absorbed);
}

Command *build_run(Command *first) {
    if (first->type == cREADDATA)
        if (Command *after = build_read(first)) return after;
    if (first->type == cPUSH_SWITCH_MARK) {
        if (Command *after = build_number_switch(first)) return after;
        if (Command *after = build_switch_entry(first)) return after;
    }
    if ((first->type == cPUSHSTR || first->type == cPUSHDBL) && first->next != cmdhead &&
        first->next->type == cSWITCH_COMPARE)
        if (Command *after = build_case(first)) return after;
    if (first->type != cPOPDBLSYM && in_sequence(first->type)) return build_sequence(first);
    Op ops[MAX_OPS];
    int count, depth, lowest, absorbed;
    Command *last;
    collect(first, ops, count, depth, lowest, absorbed, last);
    // A text variable first: an assignment or a comparison made the run, else
    // it may be an append.
    if (returns_own_string(first)) return build_sequence(first);
    if (first->type == cPUSHSTRSYM && absorbed == 0) return build_append(first);
    if (first->type == cPUSHSTRSYM && absorbed < 2) return first->next;
    if (absorbed < 2 && leads_sequence(first->type) && first->next != cmdhead && in_sequence(first->next->type) &&
        first->next->type != cPOPDBLSYM)
        return build_sequence(first);
    // The expressions of a for loop: the run goes on with the next pass.
    bool calls = false;
    for (int i = 0; i < count; ++i) calls = calls || ops[i].code == oCALL;
    if (lowest == 0 && depth == 3 && !calls && last)
        if (const ForLoop *loop = recorded_loop(last->next)) {
            Op op{};
            op.code = oFORLOOP;
            op.cmd = loop->skip;
            op.cmd2 = loop->load;
            op.last = loop->decide;
            ops[count++] = op;
            ++absorbed;
            depth -= 3;
        }
    if (absorbed < 2) return first->next;
    for (int i = 0; i < count; ++i) {
        if (!reads_element(ops[i])) continue;
        unsigned &frees = ops[i].frees;
        frees = -lowest >= MAX_PRELOAD ? frees << (-lowest - MAX_PRELOAD) : frees >> (MAX_PRELOAD + lowest);
    }
    // Parameters are read straight from their frame slots (a local made in
    // the body may first have been found elsewhere: it keeps its command's way).
    for (int i = 0; i < count; ++i)
        if (ops[i].code == oV && ops[i].cmd->frame_slot >= 0 &&
            ops[i].cmd->frame_slot < ops[i].cmd->frame->entry_slots) {
            // Nothing reads `seen` where the trace cannot be switched on.
            ops[i].code = trace_may_start ? oVF : oVFN;
            ops[i].kind = ops[i].cmd->frame_slot;
        }
    Command *after = install_run(first, last, ops, count, false, -lowest, absorbed);
    static_cast<Fused *>(first->data)->depth = depth;
    return after;
}

// a$ = a$ + b$, a$ = a$ + "text" and a$ = a$ + chr$(number) append to the
// variable's own text instead of copying it to the stack and back.
bool same_name(const Command *a, const Command *b) { return a->name && b->name && strcmp(a->name, b->name) == 0; }

Command *build_append(Command *first) {
    Command *tail = first->next;
    if (!tail || tail == cmdhead) return first->next;
    Op ops[MAX_OPS];
    int count = 0, depth = 0, lowest = 0, absorbed = 0, kind = 0;
    Command *last = nullptr, *concat = nullptr;
    if (tail->type == cPUSHSTR) {
        kind = 'k';
        concat = tail->next;
    } else if (tail->type == cPUSHSTRSYM && !same_name(first, tail)) {
        kind = 'v';
        concat = tail->next;
    } else {
        collect(tail, ops, count, depth, lowest, absorbed, last);
        if (!last || lowest < 0 || depth != 1) return first->next;
        // Only operations that report nothing: a failing chr$ makes the
        // statement run again the plain way.
        if (!all_quiet(ops, ops + count)) return first->next;
        Command *chr = last->next;
        if (!chr || chr == cmdhead || chr->type != cFUNCTION || chr->count != fCHR) return first->next;
        kind = 'c';
        tail = chr;
        concat = chr->next;
    }
    if (!concat || concat == cmdhead || concat->type != cCONCAT) return first->next;
    Command *store = concat->next;
    if (!store || store == cmdhead || store->type != cPOPSTRSYM || !same_name(first, store)) return first->next;
    Command *after = install_run(first, store, ops, count, false, 0, 0);
    Fused *fused = static_cast<Fused *>(first->data);
    fused->append = kind;
    fused->numeric = false;
    fused->tail = tail;
    fused->store = store;
    return after;
}

}  // namespace fastpath
