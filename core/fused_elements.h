// Array elements in the evaluator: the quick forms for plain numeric arrays
// of one and two dimensions, and the general element of any number of
// indices. Each quick form returns false when the element has to take the
// general way (oARRAY), with the local stack as the plain commands would
// leave it.
#pragma once

#include "fused_values.h"

namespace fastpath {

// The symbol of an element command in a run when it stands for a plain
// numeric element with the run's number of indices: found as doarray finds
// it, without reporting (the command reports when it runs as itself). Every
// index of a fused list is a number, so the count doarray would take of
// them is the run's own.
__attribute__((noinline)) inline Symbol *element_symbol(const Op *op, int mode) {
    Command *cmd = op->cmd;
    if (cmd->type != cDOARRAY || cmd->aux != mode) return nullptr;
    if (cmd->count <= 0) cmd->count = op->kind;
    if (cmd->count != op->kind) return nullptr;
    return resolve_array(cmd);
}

// The array of an element command in a run when it is a plain numeric
// array of `dimensions` dimensions and the command has been resolved as
// such. What the command is does not change once it is that: the operation
// remembers it (in `pushes`, which element operations do not use).
__attribute__((noinline)) inline const Array *resolve_element(const Op *op, int mode, int dimensions) {
    const Symbol *symbol = element_symbol(op, mode);
    if (!symbol) return nullptr;
    const_cast<Op *>(op)->pushes = 1;
    const Array *array = static_cast<const Array *>(symbol->pointer);
    return array && array->kind == 'd' && array->dimensions == dimensions ? array : nullptr;
}

// After a CLEARREFS, the array of a command found to be a plain element
// (`pushes`) is taken again at once where resolve_array would take it
// without a search: the global a command of a subroutine keeps (in
// `global`), or the array its parameter's link holds (of the command's
// kind, as the search checks).
__attribute__((noinline)) inline const Symbol *element_symbol_again(Command *cmd) {
    if (cmd->global) return static_cast<const Symbol *>(cmd->symbol = cmd->global);
    Symbol *linked = linked_parameter(cmd);
    const Array *array = linked ? static_cast<const Array *>(linked->pointer) : nullptr;
    if (!array || (array->kind == 's') != (cmd->aux >= 2)) return nullptr;
    cmd->symbol = linked;
    return linked;
}

inline const Symbol *element_symbol_of(const Op *op) {
    Command *cmd = op->cmd;
    void *symbol = cmd->symbol;
    if (!symbol && op->pushes) [[unlikely]]
        return element_symbol_again(cmd);
    return static_cast<const Symbol *>(symbol);
}

inline const Array *array_of(const Op *op, int mode, int dimensions) {
    const Symbol *symbol = element_symbol_of(op);
    if (!symbol || !op->pushes) [[unlikely]]
        return resolve_element(op, mode, dimensions);
    const Array *array = static_cast<const Array *>(symbol->pointer);
    return array && array->kind == 'd' && array->dimensions == dimensions ? array : nullptr;
}

inline const Array *vector_of(const Op *op, int mode) { return array_of(op, mode, 1); }

// Whether two indices lie within the bounds of a two-dimensional array
// (`first` the first index, which counts in whole rows of the last).
inline bool within_bounds(const Array *array, double first, double last) {
    return last > -1.0 && last < array->bounds[0] && first > -1.0 && first < array->bounds[1];
}

inline long offset_of(const Array *array, double first, double last) {
    return static_cast<int>(last) + static_cast<long>(static_cast<int>(first)) * array->bounds[0];
}

inline bool in_bounds(const Array *array, double x) { return x > -1.0 && x < array->bounds[0]; }

// The offset of the element at the `count` indices `at` (in source order),
// when each lies within its bound, truncated toward zero as doarray takes
// it (NaN is never within).
FASTPATH_INLINE bool element_offset(const Array *array, const double *at, int count, long &offset) {
    if (count == 1) {
        if (!in_bounds(array, at[0])) return false;
        offset = static_cast<int>(at[0]);
        return true;
    }
    long factor = 1;
    offset = 0;
    for (int i = 0; i < count; ++i) {
        double x = at[count - 1 - i];
        int bound = array->bounds[i];
        if (!(x > -1.0 && x < bound)) return false;
        offset += static_cast<long>(static_cast<int>(x)) * factor;
        factor *= bound;
    }
    return true;
}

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

// oAGET2: the element at the two indices on top, in place of them.
FASTPATH_INLINE bool get_element_2(const Op *op, double *v, int &d) {
    const Array *array = array_of(op, 0, 2);
    double first = v[d - 2], last = v[d - 1];
    if (array && within_bounds(array, first, last)) [[likely]] {
        --d;
        v[d - 1] = elements_of(array)[offset_of(array, first, last)];
        return true;
    }
    // The free entry below the indices, as the plain commands would leave it.
    v[d - 2] = 0;
    v[d - 1] = first;
    v[d++] = last;
    return false;
}

// oASET2: stores the top value at the two indices below it.
FASTPATH_INLINE bool set_element_2(const Op *op, double *v, int &d) {
    const Array *array = array_of(op, 1, 2);
    double first = v[d - 3], last = v[d - 2], value = v[d - 1];
    if (array && within_bounds(array, first, last)) [[likely]] {
        elements_of(array)[offset_of(array, first, last)] = value;
        d -= 3;
        return true;
    }
    v[d - 3] = 0;
    v[d - 2] = first;
    v[d - 1] = last;
    v[d++] = value;
    return false;
}

// oARRAY: an element of any number of indices, read or stored; false when
// the command has to run as itself (the values are back on the real stack
// and `current` is set).
FASTPATH_INLINE bool any_element(const Op *op, double *v, int &d, int mirrored) {
    Command *cmd = op->cmd;
    int indices = op->kind, top = d - 1 - op->mode;
    Symbol *symbol = const_cast<Symbol *>(element_symbol_of(op));
    if (!symbol || !op->pushes) [[unlikely]] {
        symbol = element_symbol(op, op->mode);
        if (symbol) const_cast<Op *>(op)->pushes = 1;
    }
    Array *array = symbol ? static_cast<Array *>(symbol->pointer) : nullptr;
    long offset = 0;
    bool fast = array && array->kind == 'd' && array->dimensions == indices;
    if (fast && indices == 2) {
        // The common case (a store of a value that reads elements) unrolled.
        double first = v[top - 1], last = v[top];
        fast = within_bounds(array, first, last);
        if (fast) offset = offset_of(array, first, last);
    } else if (fast) {
        fast = element_offset(array, v + top - indices + 1, indices, offset);
    }
    if (!fast) {
        // Not (yet) a plain numeric element: the command runs as
        // itself, on the stack as it would have found it (with the free
        // entries of the lists around a read).
        write_back_list(v, d, mirrored, (op->mode == 0 ? op->frees : 0) | 1u << (top - indices));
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
