// The compact Tanner graph both decoders compile their input into once, and
// that the iteration engine runs on word after word. Memory is proportional to
// the edges, the list entries and the checks that hold one, never to M x N.
#pragma once

#include <cstddef>
#include <cstdint>

/// A code's structure as the engine uses it. A "cell" is a distinct
/// (check, bit) pair that carries a check-to-bit message; cells are stored
/// check by check, in the order the check meets them (list order for the list
/// decoder, ascending bit for the matrix decoder), so that a check's products
/// are formed in exactly that order. All arrays come from the host allocator.
///
/// A check of the code that holds neither a cell nor a parity term always
/// holds and receives no message, so leaving it out changes no output; where
/// such checks are most of the code (a code of 2^31 - 1 checks and no edges),
/// the graph stores only the others, in their order in the code (see
/// check_numbering), and "check" below means a stored one.
struct tanner_graph {
    int n_checks = 0;  ///< checks stored (at most the code's)
    int n_bits = 0;
    std::uint32_t n_cells = 0;

    /// n_checks + 1 offsets: the cells of check i are check_start[i] .. check_start[i+1] - 1.
    std::uint32_t* check_start = nullptr;
    /// Per cell, the bit whose running total is the cell's bit-to-check value,
    /// or n_bits for a cell whose value stays 0.0 (a cell only a check list names).
    std::uint32_t* cell_value_bit = nullptr;
    /// Per cell, the value it starts the first iteration with (the matrix
    /// decoder's q_init), or nullptr when it starts from its bit's channel LLR.
    double* q_first = nullptr;
    /// Largest number of cells of one check (scratch size).
    std::uint32_t max_check_cells = 0;

    /// n_bits + 1 offsets into bit_cell: the messages summed into bit j, in
    /// the order they are added, repeated where a list repeats a check.
    std::uint32_t* bit_start = nullptr;
    std::uint32_t* bit_cell = nullptr;

    /// The parity-check matrix for the stopping test, as the cells of each
    /// check whose parity term can be nonzero, in ascending bit order:
    /// n_checks + 1 offsets, the bit of each cell, and each cell's term
    /// (nullptr when every term is 1).
    std::uint32_t* parity_start = nullptr;
    std::uint32_t* parity_bit = nullptr;
    std::int32_t* parity_term = nullptr;

    /// Irregular checks, whose list is not a plain list of distinct cells (a
    /// repeated cell, or entries after a pad), keep their product rule here
    /// (see irregular_products); nullptr when there is none. n_checks + 1 offsets into the factor arrays; an empty
    /// range marks a plain check. For each factor (every non-pad list position, in order): the check-local cell whose
    /// tanh value it multiplies in, or -1 for a factor fixed at 0.0 (a position whose cell no walk to the first pad
    /// writes), and its stored list value. Per cell of such a check, the value
    /// its message leaves out: every factor of equal value is excluded.
    std::uint32_t* irregular_start = nullptr;
    std::int32_t* factor_cell = nullptr;
    double* factor_value = nullptr;
    double* cell_exclude = nullptr;
};

/// Which checks of a code a graph stores: every one, numbered as in the code,
/// or, where the checks that hold a cell or a parity term are few against the
/// code's count, only those, in ascending order.
struct check_numbering {
    std::uint32_t n_stored = 0;
    /// The code's index of each stored check, ascending; nullptr when every
    /// check is stored under its own index.
    const std::uint32_t* stored = nullptr;

    /// The stored index of code check `check`, which must be stored.
    std::uint32_t id(std::uint32_t check) const;
};

/// Numbers the checks of a code of `n_checks` checks of which only those
/// named in `a` and `b` (na and nb entries, each below n_checks, repeats
/// allowed) hold a cell or a parity term. Keeps every check when that costs
/// at most a small multiple of the named entries; else sorts a copy of them
/// and keeps the distinct ones. Allocates from the host on the calling thread.
check_numbering number_checks(const std::uint32_t* a, std::size_t na, const std::uint32_t* b, std::size_t nb,
                              std::size_t n_checks);

/// Array of T that grows from the host allocator while a structure is read
/// once, for sizes not known in advance. A full block is replaced by one of
/// twice its size (the old block is left to the host), so the memory stays
/// within a small factor of what is stored.
template <class T>
struct growing_array {
    T* data = nullptr;
    std::size_t size = 0;
    std::size_t capacity = 0;

    /// Appends `value`.
    void push(T value)
    {
        if (size == capacity) grow();
        data[size++] = value;
    }

    /// Replaces a full block by one of twice its size (1024 elements at first).
    void grow();
};

/// Turns n counts stored at offsets[1..n] into running offsets (offsets[0] = 0).
///   offsets  n + 1 entries
void counts_to_offsets(std::uint32_t* offsets, std::size_t n);
