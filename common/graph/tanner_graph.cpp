// Helpers for compiling a code's structure into a tanner_graph.
#include "common/graph/tanner_graph.h"

#include <algorithm>
#include <cstring>

#include "common/seam/alloc.h"

template <class T>
void growing_array<T>::grow()
{
    const std::size_t grown = capacity ? 2 * capacity : 1024;
    T* bigger = host_array<T>(grown);
    if (size) std::memcpy(bigger, data, size * sizeof(T));
    data = bigger;
    capacity = grown;
}

template struct growing_array<std::uint32_t>;
template struct growing_array<std::int32_t>;

void counts_to_offsets(std::uint32_t* offsets, std::size_t n)
{
    offsets[0] = 0;
    for (std::size_t i = 0; i < n; ++i) offsets[i + 1] += offsets[i];
}

std::uint32_t check_numbering::id(std::uint32_t check) const
{
    if (!stored) return check;
    return static_cast<std::uint32_t>(std::lower_bound(stored, stored + n_stored, check) - stored);
}

check_numbering number_checks(const std::uint32_t* a, std::size_t na, const std::uint32_t* b, std::size_t nb,
                              std::size_t n_checks)
{
    // Arrays of n_checks + 1 offsets cost as much as a few entries per named
    // one at this bound, and a sort would cost more than the counting that
    // such arrays allow.
    const std::size_t n = na + nb;
    if (n_checks <= 4 * n + 1024) return {static_cast<std::uint32_t>(n_checks), nullptr};
    auto* sorted = host_array<std::uint32_t>(n);
    if (na) std::memcpy(sorted, a, na * sizeof *sorted);
    if (nb) std::memcpy(sorted + na, b, nb * sizeof *sorted);
    std::sort(sorted, sorted + n);
    const auto n_distinct = static_cast<std::uint32_t>(std::unique(sorted, sorted + n) - sorted);
    return {n_distinct, sorted};
}
