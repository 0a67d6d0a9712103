// Compile-time creators of commands: every command the grammar appends goes
// through add_command; these fill in the operands each command type needs.
#include <cstring>
#include <string>
#include <unordered_map>
#include <vector>

#include "frontend.h"
#include "structure.h"

char *current_function = nullptr;
Command *labelroot = nullptr;
Command *labelhead = nullptr;

int function_type = 0;
int exported = 0;
int in_loop = 0;
int missing_next = 0, missing_wend = 0, missing_until = 0, missing_loop = 0, missing_endif = 0, missing_endsub = 0;
int missing_next_line = 0, missing_wend_line = 0, missing_until_line = 0, missing_loop_line = 0, missing_endif_line = 0,
    missing_endsub_line = 0;
int tileol = 0;

namespace {

// Labels, subroutines and sublinks by name, so that duplicate checks and
// lookups do not walk the whole label chain. Names are unique among them:
// a second one of the same name is refused.
std::unordered_map<std::string, Command *> &label_index() {
    static std::unordered_map<std::string, Command *> index(1 << 14);
    return index;
}

void chain_label(Command *cmd) {
    if (labelhead)
        labelhead->next_in_chain = cmd;
    else
        labelroot = cmd;
    labelhead = cmd;
}

// Labels the compiler makes for control structures are "***" and a number;
// they are unique by construction and found by their number.
std::vector<Command *> &fresh_labels() {
    static std::vector<Command *> labels;
    return labels;
}

long fresh_number(const char *name) {
    if (strncmp(name, "***", 3) != 0 || !name[3]) return -1;
    char *end = nullptr;
    long number = strtol(name + 3, &end, 10);
    return *end || number < 0 ? -1 : number;
}

bool label_exists(const char *name) { return label_index().find(name) != label_index().end(); }

Command *last_data = nullptr;

// Switch ids: each switch being compiled gets a new id; the stack holds the
// ids of the open ones.
std::vector<int> &switch_ids() {
    static std::vector<int> ids;
    return ids;
}
int switch_counter = 0;

// For each open switch, its last constant case test while the cases after
// it can still join its chain (see CaseTest), or null.
std::vector<CaseTest *> &open_case_chains() {
    static std::vector<CaseTest *> chains;
    return chains;
}

}  // namespace

namespace {

// The qualified form of a name, of any length: the current library's name
// and "." in front unless the name has a library already; with `local`, "@"
// and the subroutine being compiled behind unless it has an "@" already.
char *qualified(const char *name, bool local) {
    std::string result;
    if (!strchr(name, '.')) {
        result = currlib ? currlib->name : "main";
        result += '.';
    }
    result += name;
    if (local && current_function && result.find('@') == std::string::npos) {
        result += '@';
        result += current_function;
    }
    return my_strdup(result.c_str());
}

}  // namespace

char *qualify(const char *name) {
    if (strcmp(name, "orvos$") == 0) return my_strdup(name);
    return qualified(name, false);
}

char *qualify_label(const char *name) { return qualified(name, function_type != 0); }

char *qualify_static(const char *name) { return qualified(name, true); }

Command *create_simple(int type, int count, int aux) {
    Command *cmd = add_command(type, nullptr);
    cmd->count = count;
    cmd->aux = aux;
    return cmd;
}

Command *create_goto(const char *name) {
    Command *cmd = add_command(cGOTO, nullptr);
    cmd->data = my_strdup(name);
    return cmd;
}

Command *create_gosub(const char *name) {
    Command *cmd = add_command(cGOSUB, nullptr);
    cmd->data = my_strdup(name);
    return cmd;
}

Command *create_call(const char *name) {
    Command *cmd = add_command(cCALL, nullptr);
    cmd->data = my_strdup(name);
    return cmd;
}

Command *create_label(const char *name, int type) {
    long fresh = type == cLABEL ? fresh_number(name) : -1;
    if (fresh >= 0) {
        std::vector<Command *> &labels = fresh_labels();
        if (static_cast<size_t>(fresh) >= labels.size())
            labels.resize(static_cast<size_t>(fresh) + 1 + labels.size() / 2);
        Command *cmd = add_command(cLABEL, nullptr);
        cmd->data = my_strdup(name);
        chain_label(cmd);
        labels[static_cast<size_t>(fresh)] = cmd;
        return cmd;
    }
    if (label_exists(name)) {
        errorf(ERROR, "duplicate %s '%s'", type == cLABEL ? "label" : "subroutine", strip(name));
        return nullptr;
    }
    Command *cmd = add_command(type, nullptr);
    cmd->data = my_strdup(name);
    chain_label(cmd);
    label_index().emplace(name, cmd);
    return cmd;
}

Command *create_sublink(const char *name) {
    if (!inlib) return nullptr;
    const char *dot = strchr(name, '.');
    std::string link = std::string("main") + (dot ? dot : name);
    if (label_exists(link.c_str())) {
        errorf(ERROR, "duplicate subroutine '%s'", strip(link.c_str()));
        return nullptr;
    }
    Command *cmd = add_command(cSUBLINK, nullptr);
    cmd->data = my_strdup(link.c_str());
    chain_label(cmd);
    label_index().emplace(link, cmd);
    return cmd;
}

Command *create_endfunction() {
    Command *cmd = add_command(cEND_FUNCTION, nullptr);
    cmd->data = my_strdup(current_function ? current_function : "");
    chain_label(cmd);
    return cmd;
}

Command *search_label(const char *name, int flags) {
    if (!name) return nullptr;
    long fresh = fresh_number(name);
    if (fresh >= 0) {
        std::vector<Command *> &labels = fresh_labels();
        if (!(flags & 4) || static_cast<size_t>(fresh) >= labels.size()) return nullptr;
        return labels[static_cast<size_t>(fresh)];
    }
    std::string key(name);
    if (flags & 8) {
        size_t at = key.find('@');
        if (at != std::string::npos) key.resize(at);
    }
    auto found = label_index().find(key);
    if (found == label_index().end()) return nullptr;
    Command *cmd = found->second;
    if (cmd->type == cUSER_FUNCTION && (flags & 1)) return cmd;
    if (cmd->type == cSUBLINK && (flags & 2)) return cmd->next;
    if (cmd->type == cLABEL && (flags & 4)) return cmd;
    return nullptr;
}

Command *create_function(int kind) {
    Command *cmd = add_command(cFUNCTION, nullptr);
    cmd->count = kind;
    return cmd;
}

Command *create_dblrelop(char op) {
    int type;
    switch (op) {
        case '=': type = cEQ; break;
        case '!': type = cNE; break;
        case '<': type = cLT; break;
        case '{': type = cLE; break;
        case '>': type = cGT; break;
        case '}': type = cGE; break;
        default: return nullptr;
    }
    return add_command(type, nullptr);
}

Command *create_strrelop(char op) {
    int type;
    switch (op) {
        case '=': type = cSTREQ; break;
        case '!': type = cSTRNE; break;
        case '<': type = cSTRLT; break;
        case '{': type = cSTRLE; break;
        case '>': type = cSTRGT; break;
        case '}': type = cSTRGE; break;
        default: return nullptr;
    }
    return add_command(type, nullptr);
}

Command *create_boole(char op) {
    switch (op) {
        case '&': return add_command(cAND, nullptr);
        case '|': return add_command(cOR, nullptr);
        case '!': return add_command(cNOT, nullptr);
        default: return nullptr;
    }
}

Command *create_break_mark(int switch_delta, int loop_delta) {
    in_loop += loop_delta;
    Command *cmd = add_command(cBREAK_MARK, nullptr);
    cmd->aux = (switch_delta + 2) + 16 * (loop_delta + 2);
    return cmd;
}

Command *create_clean_switch_mark(int keep, int to_return) {
    return create_simple(cCLEAN_SWITCH_MARK, keep, to_return);
}

Command *create_dim(const char *name, char kind) {
    Command *cmd = add_command(cDIM, name);
    cmd->count = -1;
    cmd->aux = kind;
    return cmd;
}

Command *create_doarray(const char *name, int mode) {
    Command *cmd = add_command(cDOARRAY, name);
    cmd->count = -1;
    cmd->aux = mode;
    return cmd;
}

Command *create_arraylink(const char *name, int type) {
    Command *cmd = add_command(cARRAYLINK, name);
    cmd->count = type;
    cmd->data = my_strdup(current_function ? current_function : "");
    return cmd;
}

Command *create_pusharrayref(const char *name, int type) {
    Command *cmd = add_command(cPUSHARRAYREF, name);
    cmd->count = type;
    return cmd;
}

Command *create_retval(int supplied, int declared) { return create_simple(cRETVAL, supplied, declared); }

// The argument count's name is qualified like the `numparams` a program
// reads, whatever the library name's length.
Command *create_numparam() {
    char *name = qualify("numparams");
    Command *cmd = add_command(cNUMPARAM, name);
    my_free(name);
    return cmd;
}

Command *create_require(int type) { return create_simple(cREQUIRE, type, 0); }

Command *create_execute(int string_function) {
    Command *cmd = add_command(string_function ? cEXECUTE2 : cEXECUTE, nullptr);
    cmd->data = qualify("");  // the current library's prefix
    return cmd;
}

void create_data_number(double value) {
    Command *cmd = add_command(cDATA, nullptr);
    double *number = static_cast<double *>(my_malloc(sizeof(double)));
    *number = value;
    cmd->data = number;
    cmd->aux = 'd';
    if (last_data) last_data->next_in_chain = cmd;
    last_data = cmd;
}

void create_data_string(const char *text) {
    Command *cmd = add_command(cDATA, nullptr);
    cmd->data = my_strdup(text);
    cmd->count = static_cast<int>(strlen(text));
    cmd->aux = 's';
    if (last_data) last_data->next_in_chain = cmd;
    last_data = cmd;
}

void push_switch_id() {
    switch_ids().push_back(++switch_counter);
    open_case_chains().push_back(nullptr);
}

void pop_switch_id() {
    if (!switch_ids().empty()) switch_ids().pop_back();
    if (!open_case_chains().empty()) open_case_chains().pop_back();
}

int get_switch_id() { return switch_ids().empty() ? 0 : switch_ids().back(); }

int get_switch_depth() { return static_cast<int>(switch_ids().size()); }

void report_missing(int level, const char *message) {
    if (!missing_loop && !missing_endif && !missing_next && !missing_until && !missing_wend) return;
    error(level, message);
    if (missing_endif)
        errorf(level, "if statement starting at line %d has seen no 'endif' yet", missing_endif_line);
    else if (missing_next)
        errorf(level, "for-loop starting at line %d has seen no 'next' yet", missing_next_line);
    else if (missing_wend)
        errorf(level, "while-loop starting at line %d has seen no 'wend' yet", missing_wend_line);
    else if (missing_until)
        errorf(level, "repeat-loop starting at line %d has seen no 'until' yet", missing_until_line);
    else if (missing_loop)
        errorf(level, "do-loop starting at line %d has seen no 'loop' yet", missing_loop_line);
}

// After a for loop's start, limit and step: the commands of its next pass
// (see ForLoop), with the goto out of the loop left on the label stack for
// the end of the body. The pass is recorded in its SKIPONCE.
void create_for_pass(const char *name) {
    ForLoop *loop = static_cast<ForLoop *>(my_malloc(sizeof(ForLoop)));
    loop->skip = add_command(cSKIPONCE, nullptr);
    pushlabel();
    loop->jump = lastcmd;
    loop->startfor = add_command(cSTARTFOR, nullptr);
    loop->first_store = add_command(cPOPDBLSYM, name);
    poplabel();
    loop->label = lastcmd;
    loop->load = add_command(cPUSHDBLSYM, name);
    loop->increment = add_command(cFORINCREMENT, nullptr);
    loop->store = add_command(cPOPDBLSYM, name);
    loop->check_load = add_command(cPUSHDBLSYM, name);
    loop->check = add_command(cFORCHECK, nullptr);
    loop->decide = add_command(cDECIDE, nullptr);
    pushlabel();
    loop->exit = lastcmd;
    loop->skip->data = loop;
}

// An and/or's short cut (see ShortCut): the test of the left value and the
// goto over the right operand, its label left on the label stack.
ShortCut *open_short_cut(int type) {
    ShortCut *cut = static_cast<ShortCut *>(my_malloc(sizeof(ShortCut)));
    cut->test = add_command(type, nullptr);
    pushlabel();
    cut->jump = lastcmd;
    cut->label = nullptr;
    cut->combine = nullptr;
    cut->test->data = cut;
    return cut;
}

void close_short_cut(ShortCut *cut, char op) {
    poplabel();
    cut->label = lastcmd;
    cut->combine = create_boole(op);
}

// After a case's value (whose commands start at serial `first`): the
// comparison with the switch's value and the decision, recorded when the
// value is one constant.
namespace {

// A case value that is a negated number, PUSHDBL and NEGATE, becomes the
// negative number: the NEGATE, the last command, is taken back.
void fold_negative_case(int first) {
    Command *negate = lastcmd, *value = negate->prev;
    if (commandcount != first + 2 || negate->type != cNEGATE || !value || value->type != cPUSHDBL || !value->data)
        return;
    double *number = static_cast<double *>(value->data);
    *number = -*number;
    // The NEGATE's record is the spare after the list now.
    Command *spare = negate;
    memset(spare, 0, sizeof(Command));
    spare->prev = value;
    value->next = spare;
    cmdhead = spare;
    lastcmd = value;
    --commandcount;
}

}  // namespace

void create_case_test(int first) {
    fold_negative_case(first);
    Command *value = lastcmd;
    bool constant = commandcount == first + 1 && (value->type == cPUSHDBL || value->type == cPUSHSTR);
    Command *compare = add_command(cSWITCH_COMPARE, nullptr);
    Command *decide = add_command(cDECIDE, nullptr);
    CaseTest **chain = open_case_chains().empty() ? nullptr : &open_case_chains().back();
    if (!constant) {
        // Its value is computed in its turn: the chain before it ends.
        if (chain) *chain = nullptr;
        return;
    }
    CaseTest *test = static_cast<CaseTest *>(my_malloc(sizeof(CaseTest)));
    test->value = value;
    test->compare = compare;
    test->decide = decide;
    test->next = nullptr;
    test->chained = false;
    test->table = nullptr;
    compare->data = test;
    if (!chain) return;
    if (*chain && (*chain)->value->type == value->type) {
        (*chain)->next = test;
        test->chained = true;
    }
    *chain = test;
}

namespace {

SubEntry *open_entry = nullptr;  // of the subroutine being compiled

}  // namespace

// PUSHSYMLIST, CLEARREFS and NUMPARAM of a subroutine's entry, recorded
// (see SubEntry) in the PUSHSYMLIST; the parameters follow.
void create_sub_entry() {
    SubEntry *entry = static_cast<SubEntry *>(my_malloc(sizeof(SubEntry)));
    memset(entry, 0, sizeof(SubEntry));
    entry->push = add_command(cPUSHSYMLIST, nullptr);
    entry->clear = add_command(cCLEARREFS, nullptr);
    firstref = lastref = entry->clear;
    entry->count = create_numparam();
    entry->push->data = entry;
    open_entry = entry;
}

void create_sub_parameter(int kind, const char *name) {
    SubParam param{kind, create_require(kind), nullptr, nullptr};
    if (kind == stNUMBER || kind == stSTRING) {
        param.declare = add_command(cMAKELOCAL, name);
        param.declare->count = kind == stNUMBER ? syNUMBER : sySTRING;
        param.store = add_command(kind == stNUMBER ? cPOPDBLSYM : cPOPSTRSYM, name);
    } else {
        param.declare = create_arraylink(name, kind);
    }
    SubEntry *entry = open_entry;
    if (!entry || entry->free_check) return;
    entry->params = static_cast<SubParam *>(my_realloc(entry->params, sizeof(SubParam) * (entry->param_count + 1)));
    entry->params[entry->param_count++] = param;
}

void close_sub_parameters() {
    Command *free_check = create_require(stFREE);
    Command *pop = add_command(cPOP, nullptr);
    if (!open_entry || open_entry->free_check) return;
    open_entry->free_check = free_check;
    open_entry->pop = pop;
}

// A `local` of a number or string right after the entry or another such
// local is one of the body's first locals.
void note_local(Command *makelocal, int type) {
    makelocal->count = type;
    SubEntry *entry = open_entry;
    if (!entry || !entry->pop) return;
    Command *before = entry->local_count ? entry->locals[entry->local_count - 1] : entry->pop;
    if (makelocal->prev != before) return;
    entry->locals = static_cast<Command **>(my_realloc(entry->locals, sizeof(Command *) * (entry->local_count + 1)));
    entry->locals[entry->local_count++] = makelocal;
}

void close_sub_entry() { open_entry = nullptr; }
