// Array elements in the evaluator: the quick forms for plain numeric arrays
// of one dimension, and the general element of any number of indices. Each
// quick form returns false when the element has to take the general way
// (oARRAY), with the local stack as the plain commands would leave it.
#pragma once

#include "fused_values.h"

namespace fastpath {

// The array of an element command in a run when it is a plain numeric
// array of one dimension and the command has been resolved as such.
// What the command is does not change once it is that: the operation
// remembers it (in `pushes`, which element operations do not use).
inline const Array *vector_of(const Op *op, int mode) {
    const Command *cmd = op->cmd;
    const Symbol *symbol = static_cast<const Symbol *>(cmd->symbol);
    if (!symbol) return nullptr;
    if (!op->pushes) [[unlikely]] {
        if (cmd->type != cDOARRAY || cmd->count != 1 || cmd->aux != mode) return nullptr;
        const_cast<Op *>(op)->pushes = 1;
    }
    const Array *array = static_cast<const Array *>(symbol->pointer);
    return array && array->kind == 'd' && array->dimensions == 1 ? array : nullptr;
}

inline bool in_bounds(const Array *array, double x) { return x > -1.0 && x < array->bounds[0]; }

inline double *elements_of(const Array *array) { return static_cast<double *>(array->elements); }

// oAGET1: the element at the index on top, in place of the free entry and it.
FASTPATH_INLINE bool get_element(const Op *op, double *v, int &d) {
    const Array *array = vector_of(op, 0);
    double x = v[d - 1];
    if (!array || !in_bounds(array, x)) [[unlikely]]
        return false;
    --d;
    v[d - 1] = elements_of(array)[static_cast<int>(x)];
    return true;
}

// oASET1: stores the top value at the index below it.
FASTPATH_INLINE bool set_element(const Op *op, double *v, int &d) {
    const Array *array = vector_of(op, 1);
    double x = v[d - 2];
    if (!array || !in_bounds(array, x)) [[unlikely]]
        return false;
    elements_of(array)[static_cast<int>(x)] = v[d - 1];
    d -= 3;
    return true;
}

// oAGETV: pushes the element at the index held by a variable.
FASTPATH_INLINE bool get_element_at_variable(const Op *op, double *v, int &d) {
    const Array *array = vector_of(op, 0);
    double x = *number_slot(op->cmd2);
    if (array && in_bounds(array, x)) [[likely]] {
        v[d++] = elements_of(array)[static_cast<int>(x)];
        return true;
    }
    // The free entry and the index as the plain commands would leave them.
    v[d++] = 0;
    v[d++] = x;
    return false;
}

// oAGETX: the element at the index on top, in place of it.
FASTPATH_INLINE bool get_element_at_top(const Op *op, double *v, int &d) {
    const Array *array = vector_of(op, 0);
    double x = v[d - 1];
    if (array && in_bounds(array, x)) [[likely]] {
        v[d - 1] = elements_of(array)[static_cast<int>(x)];
        return true;
    }
    v[d - 1] = 0;
    v[d++] = x;
    return false;
}

// oASETX: stores the top value at the index below it (no free entry).
FASTPATH_INLINE bool set_element_at_top(const Op *op, double *v, int &d) {
    const Array *array = vector_of(op, 1);
    double x = v[d - 2], value = v[d - 1];
    if (array && in_bounds(array, x)) [[likely]] {
        elements_of(array)[static_cast<int>(x)] = value;
        d -= 2;
        return true;
    }
    v[d - 2] = 0;
    v[d - 1] = x;
    v[d++] = value;
    return false;
}

// oASETVK: stores the constant at the index held by a variable.
FASTPATH_INLINE bool set_constant_at_variable(const Op *op, double *v, int &d) {
    const Array *array = vector_of(op, 1);
    double x = *number_slot(op->cmd2);
    if (array && in_bounds(array, x)) [[likely]] {
        elements_of(array)[static_cast<int>(x)] = op->k;
        return true;
    }
    v[d++] = 0;
    v[d++] = x;
    v[d++] = op->k;
    return false;
}

// oARRAY: an element of any number of indices, read or stored; false when
// the command has to run as itself (the values are back on the real stack
// and `current` is set).
FASTPATH_INLINE bool any_element(const Op *op, double *v, int &d, int mirrored) {
    Command *cmd = op->cmd;
    int indices = op->kind, top = d - 1 - op->mode;
    Symbol *symbol = static_cast<Symbol *>(cmd->symbol);
    Array *array = symbol ? static_cast<Array *>(symbol->pointer) : nullptr;
    long offset = 0, factor = 1;
    bool fast = cmd->type == cDOARRAY && cmd->count == indices && cmd->aux == op->mode && array && array->kind == 'd' &&
                array->dimensions == indices;
    for (int i = 0; fast && i < indices; ++i) {
        int index = saturating_int(v[top - i]);
        int bound = array->bounds[i];
        if (index < 0 || index >= bound) fast = false;
        offset += static_cast<long>(index) * factor;
        factor *= bound;
    }
    if (!fast) {
        // Not (yet) a plain numeric element: the command runs as
        // itself, on the stack as it would have found it.
        write_back_list(v, d, mirrored, top - indices);
        if (cmd->type == cQCALL) {
            // A call of a subroutine: made here at once.
            current = cmd;
            jump(cmd);
            return false;
        }
        current = cmd->prev;
        return false;
    }
    double *elements = static_cast<double *>(array->elements);
    d = top - indices;
    if (op->mode == 0)
        v[d++] = elements[offset];
    else
        elements[offset] = v[top + 1];
    return true;
}

}  // namespace fastpath
