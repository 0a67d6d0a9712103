// What the fuzz entries share with fuzz/host.cpp.
#pragma once

// Runs the interpreter (mmain) with argc/argv on a thread with the real
// entry's large stack and waits for it; 2 when the thread cannot start.
int run_on_interpreter_thread(int argc, char **argv);
