// Process entry. The main thread compiles the program. A program that can
// use the GUI then runs on a thread of its own, "OrvInterpreter", while the
// main thread waits until the program first uses the GUI, then loads the GUI
// runtime module and runs Qt's event loop, which must live on the process's
// main thread. A program that can never use the GUI never loads Qt and runs
// on the main thread: a second thread would only cost its start-up time.
#include <dlfcn.h>
#include <fcntl.h>
#include <pthread.h>
#include <unistd.h>

#include <cerrno>
#include <condition_variable>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>
#include <vector>

#include "bridge.h"
#include "orv.h"

#ifndef ORV_GUI_INSTALL_DIR
#define ORV_GUI_INSTALL_DIR "/usr/local/lib/orv"
#endif

namespace {

constexpr const char *MODULE_NAME = "liborvgui.so";

struct Arguments {
    int argc;
    char **argv;
};
Arguments arguments;
void (*run_body)();

pthread_t main_thread;
pid_t main_process;           // a forked child is not the process that runs the GUI
int wake_pipe[2] = {-1, -1};  // interpreter thread -> main thread

// The start of the GUI, as the interpreter thread waits for it.
std::mutex start_lock;
std::condition_variable start_changed;
enum { notSTARTED, STARTING, RUNNING, FAILED } start_state = notSTARTED;
std::string start_failure;
std::string start_platform;
bool start_fallback = false;
void *module = nullptr;
OrvGuiHost host;

void *interpreter(void *) {
    pthread_setname_np(pthread_self(), "OrvInterpreter");
    run_body();
    process_exit(exitcode);
}

void send_request(int kind, int code) {
    OrvGuiRequest request{kind, code};
    ssize_t n;
    do {
        n = write(wake_pipe[1], &request, sizeof request);
    } while (n < 0 && errno == EINTR);
}

// Main thread: called by the module once it serves calls.
void gui_ready(const char *platform, int fallback) {
    std::lock_guard<std::mutex> hold(start_lock);
    start_platform = platform ? platform : "";
    start_fallback = fallback != 0;
    start_state = RUNNING;
    start_changed.notify_all();
}

// Interpreter thread: a GUI naming error ends the program with status -1.
[[noreturn]] void gui_stop(const char *text) {
    fflush(stdout);
    // The run ends here without the driver's closing steps: leave curses too.
    end_screen();
    fputs(text, stderr);
    fflush(stderr);
    process_exit(-1);
}

// The module is searched only in places that belong to this executable:
// beside it (the build tree, or a folder holding both), in its ../lib/orv
// (an installed orv), and in the library folder of the prefix it was built
// for (a bound program copied elsewhere). The first candidate that exists is
// the one: if it cannot be loaded, that is reported, never passed over for
// a later one.
void *load_module(std::string *failure) {
    std::string directory;
    char self[4096];
    ssize_t length = readlink("/proc/self/exe", self, sizeof self - 1);
    if (length > 0) {
        self[length] = '\0';
        char *slash = strrchr(self, '/');
        if (slash) directory.assign(self, static_cast<size_t>(slash - self));
    }
    std::vector<std::string> candidates;
    if (!directory.empty()) {
        candidates.push_back(directory + "/" + MODULE_NAME);
        candidates.push_back(directory + "/../lib/orv/" + MODULE_NAME);
    }
    candidates.push_back(std::string(ORV_GUI_INSTALL_DIR) + "/" + MODULE_NAME);
    for (const std::string &path : candidates) {
        if (access(path.c_str(), F_OK) != 0) continue;
        if (void *handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL)) return handle;
        // The loader's reason names the file as a rule; where not, it is added.
        const char *reason = dlerror();
        *failure = reason ? reason : "cannot be loaded";
        if (failure->find(path) == std::string::npos) *failure = path + ": " + *failure;
        return nullptr;
    }
    *failure = std::string(MODULE_NAME) + " not found";
    if (!directory.empty())
        *failure += " beside the executable (" + directory + "), in " + directory + "/../lib/orv or";
    *failure += " in " + std::string(ORV_GUI_INSTALL_DIR);
    return nullptr;
}

// Main thread: wait for the interpreter to want the GUI (or to end).
[[noreturn]] void serve() {
    for (;;) {
        OrvGuiRequest request;
        ssize_t n = read(wake_pipe[0], &request, sizeof request);
        if (n < 0 && errno == EINTR) continue;
        if (n != static_cast<ssize_t>(sizeof request)) {
            pause();  // the interpreter keeps the pipe open: it ends the process itself
            continue;
        }
        if (request.kind == orvEXIT) {
            fflush(nullptr);
            _exit(request.code & 0xff);
        }
        if (request.kind != orvSTART_GUI) continue;
        std::string failure;
        module = load_module(&failure);
        auto run = module ? reinterpret_cast<decltype(&orv_gui_run)>(dlsym(module, "orv_gui_run")) : nullptr;
        if (!run) {
            std::lock_guard<std::mutex> hold(start_lock);
            start_failure = module ? "the GUI runtime has no entry point" : failure;
            start_state = FAILED;
            start_changed.notify_all();
            continue;
        }
        int code = run(&host);
        fflush(nullptr);
        _exit(code & 0xff);
    }
}

}  // namespace

void gui_start() {
    // Only the interpreter thread may wait for the main thread to serve.
    if (pthread_equal(pthread_self(), main_thread))
        error(FATAL, "the GUI was asked for by a program that was started without it");
    {
        std::unique_lock<std::mutex> hold(start_lock);
        if (start_state == RUNNING) return;
        if (start_state == FAILED) {
            hold.unlock();
            errorf(FATAL, "could not start the GUI: %s", start_failure.c_str());
        }
        start_state = STARTING;
    }
    // Qt may write to the terminal; what the program printed comes first.
    fflush(nullptr);
    host.version = ORV_GUI_HOST_VERSION;
    host.argc = arguments.argc;
    host.argv = arguments.argv;
    host.signature = readSignature(arguments.argc, arguments.argv);
    host.wake_fd = wake_pipe[0];
    host.ready = gui_ready;
    host.stop = gui_stop;
    send_request(orvSTART_GUI, 0);
    std::unique_lock<std::mutex> hold(start_lock);
    start_changed.wait(hold, [] { return start_state == RUNNING || start_state == FAILED; });
    if (start_state == FAILED) {
        hold.unlock();
        errorf(FATAL, "could not start the GUI: %s", start_failure.c_str());
    }
    hold.unlock();
    if (start_fallback) error(NOTE, "no display available: windows are drawn offscreen");
    reinterpret_cast<decltype(&oi_SetMainFileName)>(gui_symbol("oi_SetMainFileName"))(main_file_name ? main_file_name
                                                                                                     : "");
}

bool gui_started() {
    std::lock_guard<std::mutex> hold(start_lock);
    return start_state == RUNNING;
}

void *gui_symbol(const char *name) {
    if (!gui_started()) gui_start();
    void *address = dlsym(module, name);
    if (!address) errorf(FATAL, "the GUI runtime lacks %s", name);
    return address;
}

void *gui_symbol_if_loaded(const char *name) { return gui_started() ? dlsym(module, name) : nullptr; }

void process_exit(int code) {
    fflush(nullptr);
    if (getpid() != main_process || pthread_equal(pthread_self(), main_thread) || !gui_started()) _exit(code & 0xff);
    // The main thread quits Qt cleanly and ends the process with the code.
    send_request(orvEXIT, code);
    for (;;) pause();
}

void run_interpreter(void (*body)()) {
    if (!program_may_use_gui()) {
        body();
        process_exit(exitcode);
    }
    if (pipe2(wake_pipe, O_CLOEXEC) != 0) {
        perror("orv: pipe");
        process_exit(1);
    }
    run_body = body;
    pthread_attr_t attributes;
    pthread_attr_init(&attributes);
    // Room to spare for deep recursion: only the part of the stack that is
    // used is ever backed by memory.
    pthread_attr_setstacksize(&attributes, 256u * 1024 * 1024);
    pthread_t thread;
    if (pthread_create(&thread, &attributes, interpreter, nullptr) != 0) {
        fputs("Can not start thread. Out of memory or maximum thread amount reached.\n", stdout);
        fputs("Exiting now \n\n", stdout);
        process_exit(1);
    }
    // Asynchronous signals go to the interpreter thread, whose handlers report
    // them; the main thread (and the threads Qt starts from it) block them.
    sigset_t blocked;
    sigemptyset(&blocked);
    for (int sig : {SIGINT, SIGHUP, SIGQUIT, SIGTERM, SIGALRM, SIGCHLD, SIGWINCH, SIGUSR1, SIGUSR2, SIGPIPE})
        sigaddset(&blocked, sig);
    pthread_sigmask(SIG_BLOCK, &blocked, nullptr);
    serve();
}

int main(int argc, char **argv) {
    // A closed standard stream would hand its number to the next file opened
    // (the wake pipe, or the program), and program input would then read
    // from that. Closed standard output stays unwritable (/dev/null opened
    // for reading), so that output to it fails as it would on the closed one.
    for (int fd = 0; fd <= 2; ++fd)
        if (fcntl(fd, F_GETFD) == -1) open("/dev/null", fd == 2 ? O_WRONLY : O_RDONLY);
    arguments = {argc, argv};
    main_thread = pthread_self();
    main_process = getpid();
    mmain(argc, argv);
}
