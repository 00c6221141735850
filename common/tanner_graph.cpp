// Helpers for compiling a code's structure into a tanner_graph.
#include "tanner_graph.h"

#include <cstring>

#include "host_alloc.h"

template <class T>
void growing_array<T>::push(const T& value)
{
    if (size == capacity) {
        const std::size_t grown = capacity ? 2 * capacity : 1024;
        // If this throws, no member has changed yet and the array stays intact.
        T* bigger = host_array<T>(grown);
        if (size) std::memcpy(bigger, data, size * sizeof(T));
        // The old block is left to the host, which reclaims it after the call.
        data = bigger;
        capacity = grown;
    }
    data[size++] = value;
}

template struct growing_array<std::uint32_t>;
template struct growing_array<std::int32_t>;
template struct growing_array<double>;

// Needs n + 1 entries with item i's count in offsets[i + 1]: {any, 2, 0, 3} becomes {0, 2, 2, 5}.
void counts_to_offsets(std::uint32_t* offsets, std::size_t n)
{
    offsets[0] = 0;
    for (std::size_t i = 0; i < n; ++i) offsets[i + 1] += offsets[i];
}
