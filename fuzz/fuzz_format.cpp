// libFuzzer target: the number formatter of `using` and str$(x, format) and
// the string functions str$, val, dec, hex$, bin$ and their relatives on
// arbitrary strings, through the same dispatcher a program uses.
// Input: one byte choosing the operation, eight bytes of a double, then
// NUL-separated texts (format, separators, ...).
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "orv.h"

namespace {

void setup() {
    string = static_cast<char *>(my_malloc(STRING_BUFFER_SIZE));
    errorstring = static_cast<char *>(my_malloc(STRING_BUFFER_SIZE));
    string[0] = errorstring[0] = '\0';
    // Messages are formatted and counted, but not shown.
    infolevel = ERROR;
    program_state = psRUNNING;
    init_stack();
}

int depth() {
    int n = 0;
    for (StackEntry *entry = stackhead->next; entry && entry != stackroot; entry = entry->next) ++n;
    return n;
}

struct Operation {
    int kind;
    const char *arguments;  // 'd' the number, 's' the next text, 'i' a small number
};

const Operation operations[] = {
    {fSTR, "d"},   {fSTR2, "ds"}, {fSTR3, "dss"}, {fVAL, "s"},     {fDEC, "s"},      {fDEC2, "si"},
    {fHEX, "d"},   {fBIN, "d"},   {fCHR, "d"},    {fASC, "s"},     {fLEN, "s"},      {fUPPER, "s"},
    {fLOWER, "s"}, {fLTRIM, "s"}, {fRTRIM, "s"},  {fTRIM, "s"},    {fLEFT, "si"},    {fRIGHT, "si"},
    {fMID, "sii"}, {fMID2, "si"}, {fINSTR, "ss"}, {fRINSTR, "ss"}, {fINSTR3, "ssi"}, {fRINSTR3, "ssi"},
    {fINT, "d"},   {fFRAC, "d"},  {fMOD, "dd"},   {fAND, "dd"},    {fEOR, "dd"},     {fMIN, "dd"},
};
constexpr int OPERATIONS = sizeof operations / sizeof operations[0];

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    static bool ready = false;
    if (!ready) {
        setup();
        ready = true;
    }
    if (size < 9) return 0;
    int choice = data[0];
    double x;
    memcpy(&x, data + 1, sizeof x);
    // The texts, NUL-terminated copies of the NUL-separated rest.
    char *rest = static_cast<char *>(malloc(size - 9 + 1));
    memcpy(rest, data + 9, size - 9);
    rest[size - 9] = '\0';
    const char *texts[4] = {"", "", "", ""};
    const char *end = rest + (size - 9);
    const char *p = rest;
    for (int i = 0; i < 4 && p <= end; ++i) {
        texts[i] = p;
        p += strlen(p) + 1;
    }
    // A small number from the double's low bits, for counts and bases.
    int small = static_cast<int>(static_cast<int8_t>(data[1]));

    if (choice < 64) {
        // The formatter itself: a picture's result has the picture's length.
        if (char *text = myformat(x, texts[0], (choice & 1) ? texts[1] : nullptr)) {
            if (texts[0][0] != '%' && strlen(text) != strlen(texts[0])) abort();
            my_free(text);
        }
    } else {
        const Operation &op = operations[choice % OPERATIONS];
        int before = depth();
        int text = 0, number = 0;
        for (const char *a = op.arguments; *a; ++a) {
            if (*a == 's')
                push_string(texts[text++]);
            else if (*a == 'i')
                push_number(number++ ? small * 7 : small);
            else
                push_number(x);
        }
        Command cmd;
        memset(&cmd, 0, sizeof cmd);
        cmd.type = cFUNCTION;
        cmd.count = op.kind;
        function(&cmd);
        // A function leaves exactly one value; after an error (which ends a
        // program) it may leave none.
        int after = depth();
        if (after > before + 1 || (errorlevel > ERROR && after != before + 1)) abort();
        if (after == before + 1) {
            StackEntry *result = pop(stSTRING_OR_NUMBER);
            if (result->type == stSTRING && !result->data) abort();
        }
        while (depth() > before) pop(stANY);
    }
    free(rest);
    // Errors end a program; here each input starts afresh.
    program_state = psRUNNING;
    endreason = erNONE;
    errorlevel = DEBUG;
    return 0;
}
