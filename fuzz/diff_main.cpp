// Entry of the differential fuzz target (AFL++): fuzz_diff FILE runs the
// program in FILE (with FILE as standard input) on the default engine and
// with -plain, each in a process of its own, and aborts when the two differ
// in standard output, standard error or exit status.
//
// A run that uses up the command budget stops at a different place on each
// engine (a fused run counts its passes, not its commands): then what it
// printed must be where the other run began, and nothing more is compared.
// A difference counts only when the default engine repeats its own output,
// so that a clock read by the program (time$, date$) is no finding.
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "host.h"
#include "orv.h"

namespace {

// What one run left.
struct Outcome {
    int status = 0;  // exit status, or 1000 + the signal that ended it
    std::string out, err;
    bool budget = false;  // it stopped for the command budget
};

std::string contents(int fd) {
    std::string text;
    lseek(fd, 0, SEEK_SET);
    char buffer[65536];
    for (ssize_t got; (got = read(fd, buffer, sizeof buffer)) > 0;) text.append(buffer, static_cast<size_t>(got));
    close(fd);
    return text;
}

// Runs the interpreter on `file` in a child process (on the plain engine
// when `plain` is set).
Outcome run(const char *file, bool plain) {
    int out = memfd_create("stdout", 0), err = memfd_create("stderr", 0);
    if (out < 0 || err < 0) {
        perror("memfd_create");
        exit(2);
    }
    pid_t child = fork();
    if (child < 0) {
        perror("fork");
        exit(2);
    }
    if (child == 0) {
        int input = open(file, O_RDONLY);
        if (input >= 0) {
            dup2(input, 0);
            close(input);
        }
        dup2(out, 1);
        dup2(err, 2);
        close(out);
        close(err);
        // Libraries are looked for in the current folder and the library
        // path: neither holds any.
        static char self[] = "orv", libpath[] = "-librarypath", nowhere[] = "/nonexistent/orv-fuzz",
                    plain_word[] = "-plain";
        char *words[6];
        int count = 0;
        words[count++] = self;
        if (plain) words[count++] = plain_word;
        words[count++] = libpath;
        words[count++] = nowhere;
        words[count++] = const_cast<char *>(file);
        words[count] = nullptr;
        if (run_on_interpreter_thread(count, words) != 0) _exit(2);
        _exit(0);
    }
    int status = 0;
    while (waitpid(child, &status, 0) < 0) {
    }
    Outcome outcome;
    outcome.status = WIFSIGNALED(status) ? 1000 + WTERMSIG(status) : WEXITSTATUS(status);
    outcome.out = contents(out);
    outcome.err = contents(err);
    outcome.budget = outcome.err.find("command budget of the fuzz build used up") != std::string::npos;
    return outcome;
}

bool starts_with(const std::string &text, const std::string &start) {
    return text.compare(0, start.size(), start) == 0;
}

// Standard error up to the line that reports the used-up budget.
std::string before_budget(const std::string &err) {
    size_t at = err.find("command budget of the fuzz build used up");
    size_t line = err.rfind('\n', at);
    return line == std::string::npos ? std::string() : err.substr(0, line + 1);
}

bool agree(const Outcome &a, const Outcome &b) {
    if (!a.budget && !b.budget) return a.status == b.status && a.out == b.out && a.err == b.err;
    // The one that stopped first printed a beginning of what the other did.
    const Outcome &first = a.budget && (!b.budget || a.out.size() <= b.out.size()) ? a : b;
    const Outcome &other = &first == &a ? b : a;
    std::string other_err = other.budget ? before_budget(other.err) : other.err;
    std::string first_err = before_budget(first.err);
    return starts_with(other.out, first.out) &&
           (starts_with(other_err, first_err) || starts_with(first_err, other_err));
}

// FUZZ_DIFF_DUMP=DIR keeps the whole outputs of a difference there.
void dump(const char *name, const Outcome &outcome) {
    const char *folder = getenv("FUZZ_DIFF_DUMP");
    if (!folder) return;
    for (int stream = 0; stream < 2; ++stream) {
        std::string path = std::string(folder) + "/" + name + (stream ? ".err" : ".out");
        if (FILE *file = fopen(path.c_str(), "wb")) {
            const std::string &text = stream ? outcome.err : outcome.out;
            fwrite(text.data(), 1, text.size(), file);
            fclose(file);
        }
    }
}

void show(const char *name, const Outcome &outcome) {
    fprintf(stderr, "=== %s: status %d%s\n--- stdout (%zu bytes):\n%.4000s\n--- stderr (%zu bytes):\n%.4000s\n", name,
            outcome.status, outcome.budget ? ", budget used up" : "", outcome.out.size(), outcome.out.c_str(),
            outcome.err.size(), outcome.err.c_str());
}

}  // namespace

int main(int argc, char **argv) {
#ifdef __AFL_HAVE_MANUAL_CONTROL
    // The fork server starts here, after the loader and sanitizer set-up.
    __AFL_INIT();
#endif
    if (argc != 2) {
        fprintf(stderr, "usage: %s FILE\n", argv[0]);
        return 2;
    }
    Outcome fused = run(argv[1], false);
    Outcome plain = run(argv[1], true);
    // A crash or a sanitizer report in either run is a finding of its own.
    for (const Outcome *outcome : {&fused, &plain})
        if (outcome->status >= 1000) {
            show(outcome == &fused ? "default engine" : "plain engine", *outcome);
            abort();
        }
    if (agree(fused, plain)) return 0;
    Outcome again = run(argv[1], false);
    if (!agree(fused, again)) return 0;  // the program reads a clock
    show("default engine", fused);
    show("plain engine", plain);
    dump("default", fused);
    dump("plain", plain);
    fprintf(stderr, "fuzz_diff: the engines differ\n");
    abort();
}
