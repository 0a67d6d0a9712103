// The parts of the command table no program reaches: trace names of numbers
// no type has, the bounds rows of the table (never compiled) going through
// the run loop, and the traits the fast path and the bridge read.
#include "command_table.h"

#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>

#include "orv.h"

namespace {

// Shared by both check functions and never reset, so a failure in any group still counts when main
// picks the exit code.
int failures = 0;

// A failed check only counts and returns, so a caller that can't go on must leave by itself. It
// reports on stdout, which stays usable while bounds_row has descriptor 2 pointed at a file.
void check(bool holds, const char *what) {
    if (holds) return;
    fprintf(stdout, "FAIL: %s\n", what);
    ++failures;
}

// Both texts go straight to strcmp, so neither may be null; trace_name has to give a string even
// for numbers outside the table.
void check_text(const char *got, const char *want, const char *what) {
    if (strcmp(got, want) == 0) return;
    fprintf(stdout, "FAIL: %s: got \"%s\", want \"%s\"\n", what, got, want);
    ++failures;
}

void trace_names() {
    check_text(trace_name(cSTRLT), "STRLT", "a string <");
    check_text(trace_name(cCHKPROMPT), "CHKPROMPT", "input's prompt check");
    check_text(trace_name(cEXECUTE2), "EXECUTE$", "execute$");
    check_text(trace_name(cPUSHSTREAM), "PUSHSTREAM", "no stray c");
    check_text(trace_name(cDRAWCURVE), "DRAWCURVE", "the last GUI row");
    check_text(trace_name(cFUSED), "FUSED", "the fast path's own type");
    check_text(trace_name(-1), "???", "below the table");
    check_text(trace_name(cFUSED + 1), "???", "above the table");
}

void traits() {
    static const int markers[] = {
        cLABEL,      cSUBLINK,       cNOP,          cBREAK_HERE, cCONTINUE_HERE, cCONTINUE_CORRECTION,
        cBREAK_MARK, cUSER_FUNCTION, cEND_FUNCTION, cDOCU,       cDATA};
    // The total and the loop over the list together prove the set exact: 11 distinct types are
    // listed, each must be a marker, and the count over 0..cFUSED must also be 11. A new marker
    // type fails the count until it is added to the list.
    int marked = 0;
    for (int type = 0; type <= cFUSED; ++type) marked += is_marker(type);
    check(marked == static_cast<int>(sizeof markers / sizeof *markers), "exactly the markers are markers");
    for (int type : markers) check(is_marker(type), trace_name(type));
    check(is_gui_command(cOPENWIN) && is_gui_command(cDRAWCURVE), "the GUI block's ends");
    check(!is_gui_command(cPUTCHAR) && !is_gui_command(cLAST_COMMAND), "the rows around the GUI block");
    check(command_has(cGOTO, cfRUN | cfENDS) && !command_has(cPRINT, cfRUN), "the fast path's rows");
    // Argument counts of one kind of every count, and the GUI queries among them.
    static const struct {
        int kind, arguments;
        bool gui;
    } kinds[] = {{fRAN0, 0, false},    {fGETMESSAGES, 0, true}, {fSIN, 1, false},     {fTEXTCONTROLGET, 1, true},
                 {fLEFT, 2, false},    {fLISTBOXGET, 2, true},  {fMID, 3, false},     {fCOLUMNBOXGET, 3, true},
                 {fGETCHAR, 4, false}, {fPOPUPMENU, 4, true},   {fNEWALERT, 5, true}, {fCREATEIMAGE2, 6, true}};
    for (const auto &k : kinds) {
        check(function_arg_count(k.kind) == k.arguments, "argument count");
        check(is_gui_function(k.kind) == k.gui, "GUI query or not");
    }
    check(!is_gui_function(-1) && !is_gui_function(FUNCTION_KINDS), "kinds outside the table");
    check(function_has(fATAN2, fkPURE) && !function_has(fRAN, fkPURE), "pure functions");
}

void conversions() {
    // Out-of-range values clamp to the nearest int and NaN gives 0, while fractions are cut toward
    // zero: -2.5 becomes -2, where rounding down would give -3.
    static const struct {
        double value;
        int want;
    } cases[] = {{NAN, 0},
                 {INFINITY, 2147483647},
                 {-INFINITY, -2147483647 - 1},
                 {2147483648.0, 2147483647},
                 {-2147483649.0, -2147483647 - 1},
                 {-2.5, -2},
                 {3.9, 3}};
    for (const auto &c : cases) check(saturating_int(c.value) == c.want, "saturating_int");
}

// A command list holding a bounds row: the run stops there with the error,
// and the END after it does not run.
void bounds_row() {
    initialize();
    add_command(cFIRST_COMMAND, nullptr);
    add_command(cEND, nullptr);
    // An array rather than a pointer to a literal, because mkstemp writes the chosen name over the
    // X's.
    char path[] = "/tmp/orv-unit-XXXXXX";
    int fd = mkstemp(path);
    check(fd >= 0, "temporary file");
    if (fd < 0) return;
    // Empties the buffer before descriptor 2 moves, so earlier output can't land in the file. The
    // flush after run_it likewise gets the captured text into the file before the old descriptor
    // returns.
    fflush(stderr);
    int saved = dup(2);
    dup2(fd, 2);
    program_state = psRUNNING;
    run_it();
    fflush(stderr);
    dup2(saved, 2);
    close(saved);
    std::string text;
    char buffer[4096];
    ssize_t got;
    // Descriptor 2 was a duplicate of fd and shared its offset, which now stands after the last
    // message; without the rewind the first read would return 0 and text would stay empty.
    lseek(fd, 0, SEEK_SET);
    while ((got = read(fd, buffer, sizeof buffer)) > 0) text.append(buffer, static_cast<size_t>(got));
    close(fd);
    unlink(path);
    check(text.find(": Command FIRST_COMMAND (0, right before 'LABEL') not implemented\n") != std::string::npos,
          "the bounds row's message");
    check(text.find("---Error: Program stopped due to an error\n") != std::string::npos, "the closing message");
    check(endreason == erERROR && exitcode == 1, "the run stopped with the error");
    check(current == cmdroot, "the run loop stayed on the bounds row");
    // Tests the count for the whole program, so a failure in an earlier group prints the captured
    // text too.
    if (failures) fprintf(stdout, "stderr was:\n%s", text.c_str());
}

}  // namespace

int main() {
    trace_names();
    traits();
    conversions();
    bounds_row();
    if (failures) {
        fprintf(stdout, "%d check(s) failed\n", failures);
        // A fixed 1 rather than the count: an exit status keeps only eight bits, so 256 failures
        // would read as 0.
        return 1;
    }
    puts("all checks passed");
    return 0;
}
