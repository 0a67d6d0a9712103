// The jumps of the evaluator's dispatcher (run_one in run_fused.cpp): how an
// operation goes on to the next, into a branch taken, out of the run, or the
// way a body with several ways out has chosen. They use the dispatcher's
// locals (`op`, `v`, `d`, `mirrored`, `head`, `fused`, `base`) and labels.
#pragma once

// Each operation jumps straight to the next one's code.
#define NEXT goto *(++op)->addr
#ifdef ORV_FUZZ
#define BUDGET                                                    \
    if (--fuzz_budget < 0) {                                      \
        write_back(v, d, mirrored);                               \
        error(ERROR, "command budget of the fuzz build used up"); \
        return;                                                   \
    }
#else
#define BUDGET
#endif
// Jumps to an operation of this segment.
#define JUMP_TO(target)  \
    do {                 \
        BUDGET;          \
        op = (target);   \
        goto * op->addr; \
    } while (0)
// Where a branch taken goes on: at once in a segment.
#define TAKEN                  \
    do {                       \
        if (op->to) [[likely]] \
            JUMP_TO(op->to);   \
        goto taken;            \
    } while (0)
// Out of the run; a numeric run right after where it leaves goes on here.
#define GO_ON_AFTER                                \
    do {                                           \
        if (numeric_after(current, head, fused)) { \
            base = fused->base;                    \
            goto restart;                          \
        }                                          \
        return;                                    \
    } while (0)
// Goes the way a body of several ways out has chosen.
#define FOLLOW(way)                  \
    switch (way) {                   \
        case wNEXT: NEXT;            \
        case wTAKEN: TAKEN;          \
        case wLOOP: goto L_oLOOP;    \
        case wAT: goto * op->addr;   \
        case wGO: JUMP_TO(op->to);   \
        case wRESTART: goto restart; \
        case wRETURN: return;        \
    }                                \
    return
