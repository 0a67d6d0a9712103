// What the tests that drive the GUI runtime module share: loading it, its
// functions by name, counting failed checks, and running Qt on the main
// thread while a worker thread makes the calls the interpreter would make.
#pragma once

#include <dlfcn.h>
#include <pthread.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "oi.h"

namespace harness {

inline void *module;
inline int wake[2];
inline OrvGuiHost host;
inline std::atomic<bool> ready{false};
inline int failures = 0;

template <class T>
T sym(const char *name) {
    void *address = dlsym(module, name);
    if (!address) {
        fprintf(stderr, "missing %s\n", name);
        exit(2);
    }
    return reinterpret_cast<T>(address);
}

inline void check(bool ok, const char *what, const std::string &detail = "") {
    if (ok) return;
    ++failures;
    fprintf(stderr, "FAIL: %s %s\n", what, detail.c_str());
}

inline void stop(const char *text) {
    fprintf(stderr, "unexpected stop: %s", text);
    _exit(3);
}

// Loads the module at `path`, starts `worker` once the GUI is up and runs the
// module's event loop on this thread; ends the process with its code.
[[noreturn]] inline void run(const char *path, const char *program, void *(*worker)(void *)) {
    module = dlopen(path, RTLD_NOW | RTLD_LOCAL);
    if (!module) {
        fprintf(stderr, "%s\n", dlerror());
        _exit(2);
    }
    if (pipe(wake) != 0) _exit(2);
    static std::string name = program;
    static char *args[] = {name.data(), nullptr};
    host = {ORV_GUI_HOST_VERSION,
            1,
            args,
            "application/x-vnd.orv-test",
            wake[0],
            [](const char *, int) { ready = true; },
            stop};
    pthread_t thread;
    pthread_create(&thread, nullptr, worker, nullptr);
    int code = sym<decltype(&orv_gui_run)>("orv_gui_run")(&host);
    _exit(code);
}

}  // namespace harness

#define CALL(name) harness::sym<decltype(&name)>(#name)
