// The memory wrappers: running out of memory is a fatal diagnostic. Small
// blocks come from free lists by size class, carved from large slabs: a
// program makes and drops small texts (every string on the stack is one) all
// the time, and taking a block off a list is far cheaper than the general
// allocator. Larger blocks go to the general allocator. Every block starts
// with a header naming its class. Sanitizer builds use the general allocator
// for everything, so that it sees every block.
#include <malloc.h>

#include <cstdlib>
#include <cstring>

#include "orv.h"

namespace {

// Bytes allocated beyond what was asked for, as slack.
constexpr size_t SLACK = 4;

[[noreturn]] void out_of_memory(size_t size) {
    // `string` may be what ran out; format into a buffer of our own.
    static char message[100];
    snprintf(message, sizeof message, "Can't malloc %zu bytes of memory", size);
    error(FATAL, message);
    abort();
}

void *checked(void *block, size_t size) {
    if (!block) out_of_memory(size);
    return block;
}

#if defined(__SANITIZE_ADDRESS__)

}  // namespace

void *my_malloc(size_t size) { return checked(malloc(size + SLACK), size); }
void *my_realloc(void *block, size_t size) { return checked(realloc(block, size + SLACK), size); }
void my_free(void *block) { free(block); }
size_t my_usable_size(void *block) { return malloc_usable_size(block); }
size_t my_block_room(void *block) { return malloc_usable_size(block); }

#else

// The header keeps blocks 8-byte aligned, which is all that is stored in them.
constexpr size_t HEADER = 8;
constexpr size_t CLASS_ROOM[] = {8, 16, 24, 32, 48, 64, 96, 128, 192, 256};
constexpr int CLASSES = sizeof CLASS_ROOM / sizeof CLASS_ROOM[0];
constexpr unsigned char LARGE = 0xff;
constexpr size_t SLAB = 64 * 1024;

struct FreeBlock {
    FreeBlock *next;
};

// Per thread, so that no lock is needed; a block freed by another thread
// than the one that made it simply joins that thread's list.
thread_local FreeBlock *free_blocks[CLASSES];
thread_local char *slab_next = nullptr;
thread_local char *slab_end = nullptr;

inline int class_of(size_t room) {
    for (int c = 0; c < CLASSES; ++c)
        if (room <= CLASS_ROOM[c]) return c;
    return -1;
}

inline unsigned char &class_byte(void *block) { return *(static_cast<unsigned char *>(block) - HEADER); }

void *carve(int c) {
    size_t whole = HEADER + CLASS_ROOM[c];
    if (static_cast<size_t>(slab_end - slab_next) < whole) {
        slab_next = static_cast<char *>(checked(malloc(SLAB), SLAB));
        slab_end = slab_next + SLAB;
    }
    char *block = slab_next + HEADER;
    slab_next += whole;
    return block;
}

}  // namespace

// Out of line: inlined into the evaluator of numeric runs they would cost it
// registers in its hottest code.
__attribute__((noinline)) void *my_malloc(size_t size) {
    size_t room = size + SLACK;
    int c = class_of(room);
    if (c < 0) {
        char *base = static_cast<char *>(checked(malloc(HEADER + room), size));
        base[0] = static_cast<char>(LARGE);
        return base + HEADER;
    }
    void *block;
    if (FreeBlock *spare = free_blocks[c]) {
        free_blocks[c] = spare->next;
        block = spare;
    } else {
        block = carve(c);
    }
    class_byte(block) = static_cast<unsigned char>(c);
    return block;
}

__attribute__((noinline)) void my_free(void *block) {
    if (!block) return;
    unsigned char c = class_byte(block);
    if (c == LARGE) {
        free(static_cast<char *>(block) - HEADER);
        return;
    }
    FreeBlock *spare = static_cast<FreeBlock *>(block);
    spare->next = free_blocks[c];
    free_blocks[c] = spare;
}

__attribute__((noinline)) void *my_realloc(void *block, size_t size) {
    if (!block) return my_malloc(size);
    unsigned char c = class_byte(block);
    if (c == LARGE) {
        char *base =
            static_cast<char *>(checked(realloc(static_cast<char *>(block) - HEADER, HEADER + size + SLACK), size));
        return base + HEADER;
    }
    if (size + SLACK <= CLASS_ROOM[c]) return block;
    void *grown = my_malloc(size);
    memcpy(grown, block, CLASS_ROOM[c]);
    my_free(block);
    return grown;
}

// Free to inline (the stack asks it for every text it keeps).
size_t my_block_room(void *block) {
    unsigned char c = class_byte(block);
    if (c == LARGE) return malloc_usable_size(static_cast<char *>(block) - HEADER) - HEADER;
    return CLASS_ROOM[c];
}

__attribute__((noinline)) size_t my_usable_size(void *block) { return my_block_room(block); }

#endif

void *my_permanent(size_t size) {
#if defined(__SANITIZE_ADDRESS__)
    // Each its own block, so that the sanitizer sees overruns.
    return my_malloc(size);
#else
    constexpr size_t BLOCK = 256 * 1024;
    static char *next = nullptr, *end = nullptr;
    size = (size + 7) & ~static_cast<size_t>(7);
    if (size > BLOCK / 4) return my_malloc(size);
    if (static_cast<size_t>(end - next) < size) {
        next = static_cast<char *>(my_malloc(BLOCK));
        end = next + BLOCK;
    }
    void *block = next;
    next += size;
    return block;
#endif
}

char *my_strndup(const char *text, size_t n) {
    char *copy = static_cast<char *>(my_malloc(n + 1));
    size_t length = text ? strnlen(text, n) : 0;
    if (length) memcpy(copy, text, length);
    copy[length] = '\0';
    return copy;
}

char *my_strdup(const char *text) {
    size_t length = text ? strlen(text) : 0;
    char *copy = static_cast<char *>(my_malloc(length + 1));
    if (length) memcpy(copy, text, length);
    copy[length] = '\0';
    return copy;
}
