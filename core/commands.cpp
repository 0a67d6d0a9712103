// The command list and the run loop that walks it; the trace names and the
// loop's dispatch come from the rows of core/commands.def.
#include <cstring>

#include "command_table.h"
#include "fastpath.h"

Command *cmdroot = nullptr;
Command *cmdhead = nullptr;
Command *lastcmd = nullptr;
Command *current = nullptr;
Command *lastref = nullptr;
Command *firstref = nullptr;
int commandcount = 0;

namespace {

// The trace names are kept as one block of text and offsets into it: an
// array of pointers would be relocated at every start.
constexpr const char *trace_names[] = {
#define COMMAND(type, trace, ...) trace,
#include "commands.def"
#undef COMMAND
};
constexpr int TRACE_NAMES = sizeof trace_names / sizeof *trace_names;

// A type traces under its name without the leading "c" (cEXECUTE2, the
// command of execute$, as "EXECUTE$").
constexpr bool same_text(const char *a, const char *b) {
    for (; *a || *b; ++a, ++b)
        if (*a != *b) return false;
    return true;
}
constexpr bool traced_by_name(const char *type, const char *trace) {
    return same_text(type, "cEXECUTE2") ? same_text(trace, "EXECUTE$") : type[0] == 'c' && same_text(type + 1, trace);
}
#define COMMAND(type, trace, ...) static_assert(traced_by_name(#type, trace), "trace name of " #type);
#include "commands.def"
#undef COMMAND

constexpr size_t trace_text_size() {
    size_t size = 0;
    for (const char *name : trace_names)
        for (const char *at = name;; ++at) {
            ++size;
            if (!*at) break;
        }
    return size;
}

struct TraceTable {
    char text[trace_text_size()];
    unsigned short at[TRACE_NAMES];
};

constexpr TraceTable make_trace_table() {
    TraceTable table{};
    size_t used = 0;
    for (int type = 0; type < TRACE_NAMES; ++type) {
        table.at[type] = static_cast<unsigned short>(used);
        for (const char *name = trace_names[type]; *name; ++name) table.text[used++] = *name;
        table.text[used++] = 0;
    }
    return table;
}

constexpr TraceTable trace_table = make_trace_table();
static_assert(trace_text_size() < 65536, "offsets fit");

}  // namespace

const char *trace_name(int type) {
    return type >= 0 && type < TRACE_NAMES ? trace_table.text + trace_table.at[type] : "???";
}

namespace {

Command *new_spare(Command *prev) {
    // Commands live as long as the program.
    Command *spare = static_cast<Command *>(my_permanent(sizeof(Command)));
    memset(spare, 0, sizeof(Command));
    spare->prev = prev;
    return spare;
}

// Command names, each kept once however many commands carry it: a program
// names the same few variables again and again. Never released, like the
// commands.
struct KeptName {
    const char *text;
    unsigned hash;
};
KeptName *kept_names = nullptr;
unsigned kept_mask = 0, kept_count = 0;

unsigned name_hash(const char *text) {
    unsigned hash = 2166136261u;
    for (const unsigned char *p = reinterpret_cast<const unsigned char *>(text); *p; ++p)
        hash = (hash ^ *p) * 16777619u;
    return hash;
}

void grow_kept_names() {
    unsigned room = kept_mask ? (kept_mask + 1) * 2 : 1024;
    KeptName *slots = static_cast<KeptName *>(my_malloc(sizeof(KeptName) * room));
    memset(slots, 0, sizeof(KeptName) * room);
    for (unsigned i = 0; kept_mask && i <= kept_mask; ++i) {
        if (!kept_names[i].text) continue;
        unsigned at = kept_names[i].hash & (room - 1);
        while (slots[at].text) at = (at + 1) & (room - 1);
        slots[at] = kept_names[i];
    }
    my_free(kept_names);
    kept_names = slots;
    kept_mask = room - 1;
}

char *kept_name(const char *name) {
    if ((kept_count + 1) * 2 > kept_mask) grow_kept_names();
    unsigned hash = name_hash(name);
    unsigned at = hash & kept_mask;
    for (; kept_names[at].text; at = (at + 1) & kept_mask)
        if (kept_names[at].hash == hash && strcmp(kept_names[at].text, name) == 0)
            return const_cast<char *>(kept_names[at].text);
    size_t length = strlen(name);
    char *text = static_cast<char *>(my_permanent(length + 1));
    memcpy(text, name, length + 1);
    kept_names[at] = {text, hash};
    ++kept_count;
    return const_cast<char *>(kept_names[at].text);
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
    cmd->name = (name && *name) ? kept_name(name) : nullptr;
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
        used = snprintf(line, sizeof line, "%s '%s' (%s) ", label, trace_name(type), name);
    else
        used = snprintf(line, sizeof line, "%s '%s' ", label, trace_name(type));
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

namespace {

// Executors of the few commands the run loop handles itself.

// Marker commands.
inline void nothing() {}

inline void end_run() { endreason = erEND; }

// exit: the number popped, truncated toward zero, is the exit status.
inline void exit_run() {
    exitcode = saturating_int(pop(stNUMBER)->value);
    endreason = erEXIT;
}

// bind: pops the name of the executable to write.
void bind_program() {
    StackEntry *name = pop(stSTRING);
    char *output = my_strdup(static_cast<char *>(name->data));
    mybind(output);
    my_free(output);
}

inline void push_free() { push()->type = stFREE; }

}  // namespace

// Cold, and kept out of the run loop.
[[gnu::cold, gnu::noinline]] void not_implemented(Command *cmd) {
    errorf(ERROR, "Command %s (%d, right before '%s') not implemented", trace_name(cmd->type), cmd->type,
           trace_name(cmd->type + 1));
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
        // One case per row of the table; the executor of a cfSTAYS row has
        // moved `current` itself or stopped the run.
        switch (cmd->type) {
#define COMMAND(type, trace, run, pops, pushes, flags) \
    case type:                                         \
        run;                                           \
        if ((flags)&cfSTAYS) continue;                 \
        break;
#include "commands.def"
#undef COMMAND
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
