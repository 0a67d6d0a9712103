// libFuzzer target: the reader of the bound-program trailer (isbound) on
// arbitrary file tails. The input becomes the tail of the file that
// isbound takes for the running executable; the first byte chooses whether
// the embedded program is also listed (infolevel note).
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "orv.h"

namespace {

char path[64];

void setup() {
    string = static_cast<char *>(my_malloc(STRING_BUFFER_SIZE));
    errorstring = static_cast<char *>(my_malloc(STRING_BUFFER_SIZE));
    string[0] = errorstring[0] = '\0';
    snprintf(path, sizeof path, "/tmp/orv-fuzz-bound-%d", static_cast<int>(getpid()));
    interpreter_path = path;
    program_state = psSTARTING;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    static bool ready = false;
    if (!ready) {
        setup();
        ready = true;
    }
    if (size < 1) return 0;
    infolevel = (data[0] & 1) ? NOTE : WARNING;
    FILE *file = fopen(path, "wb");
    if (!file) abort();
    // Some bytes of "interpreter" before the tail, as in a real executable.
    static const char head[] = "\177ELF fake interpreter image\n";
    fwrite(head, 1, sizeof head - 1, file);
    if (size > 1) fwrite(data + 1, 1, size - 1, file);
    fclose(file);
    bound_program = nullptr;
    int bound = isbound();
    if (bound != (bound_program != nullptr)) abort();
    if (bound_program) {
        // The embedded text must be readable from where the reader left it.
        char buffer[4096];
        while (fread(buffer, 1, sizeof buffer, bound_program) > 0) {
        }
        fclose(bound_program);
        bound_program = nullptr;
    }
    unlink(path);
    return 0;
}
