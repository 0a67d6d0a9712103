// Loading the maths library on first use (see maths.h).
#include "maths.h"

#include <dlfcn.h>
#include <gnu/lib-names.h>

#include "orv.h"

namespace maths {

namespace {

void load() {
    // The handle is never closed, because the bound pointers lead into the library from then on.
    void *library = dlopen(LIBM_SO, RTLD_NOW | RTLD_LOCAL);
    if (!library) errorf(FATAL, "could not load the maths library: %s", dlerror());
#define MATHS_BIND(name)                                                        \
    if (void *address = dlsym(library, #name))                                  \
        name##_function = reinterpret_cast<decltype(name##_function)>(address); \
    else                                                                        \
        errorf(FATAL, "the maths library lacks %s", #name);
    MATHS_UNARY(MATHS_BIND)
    MATHS_BINARY(MATHS_BIND)
#undef MATHS_BIND
}

// The pointer is read again after load() has replaced it, so the call reaches the library; left
// unchanged, it would lead back here without end.
#define MATHS_STAND_IN_UNARY(name)  \
    double first_##name(double x) { \
        load();                     \
        return name##_function(x);  \
    }
#define MATHS_STAND_IN_BINARY(name)           \
    double first_##name(double x, double y) { \
        load();                               \
        return name##_function(x, y);         \
    }
MATHS_UNARY(MATHS_STAND_IN_UNARY)
MATHS_BINARY(MATHS_STAND_IN_BINARY)
#undef MATHS_STAND_IN_UNARY
#undef MATHS_STAND_IN_BINARY

}  // namespace

// A function's address is a constant initializer, so the pointers are set before any static
// object's constructor could call through them.
#define MATHS_DEFINE_UNARY(name) double (*name##_function)(double) = first_##name;
#define MATHS_DEFINE_BINARY(name) double (*name##_function)(double, double) = first_##name;
MATHS_UNARY(MATHS_DEFINE_UNARY)
MATHS_BINARY(MATHS_DEFINE_BINARY)
#undef MATHS_DEFINE_UNARY
#undef MATHS_DEFINE_BINARY

}  // namespace maths
