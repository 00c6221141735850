// The two allocation operations the decoder cores need of their host, and the
// helpers the core allocates through. The core calls only these; each host
// binding (the real host's array library or the stand-in) defines the two
// operations, so no host type reaches the core.
#pragma once

#include <cstddef>
#include <cstdint>
#include <limits>

/// Zero-filled block of `count` elements of `size` bytes from the host's
/// per-call allocator, or nullptr when the memory is not there (the binding
/// tries the size first, so that the host never raises its own error). The
/// core never frees it: the host reclaims it after the call (also when the
/// call ends in a host error).
void* host_calloc(std::size_t count, std::size_t size);

/// Block of `bytes` bytes, contents unspecified, from the same allocator, or
/// nullptr when the memory is not there.
void* host_malloc(std::size_t bytes);

/// Thrown by the core's allocation helpers on the calling thread when the host
/// has no memory for a block; each core entry point catches it and returns
/// decode_fault::out_of_memory with the bytes.
struct host_out_of_memory {
    double bytes;  ///< size of the block asked for (a double: it may exceed size_t)
};

/// Bytes of `count` elements of `size` bytes, at least one element; the
/// largest size_t when the product does not fit (no host can give that).
inline std::size_t block_bytes(std::size_t count, std::size_t size)
{
    if (count == 0) count = 1;
    if (size != 0 && count > std::numeric_limits<std::size_t>::max() / size)
        return std::numeric_limits<std::size_t>::max();
    return count * size;
}

/// `count` elements of T from host_malloc, contents unspecified. At least one
/// element is asked for, so an empty array is still a valid pointer. Throws
/// host_out_of_memory when the host has none.
template <class T>
T* host_array(std::size_t count)
{
    const std::size_t bytes = block_bytes(count, sizeof(T));
    void* block = bytes == std::numeric_limits<std::size_t>::max() ? nullptr : host_malloc(bytes);
    if (!block) throw host_out_of_memory{static_cast<double>(count) * static_cast<double>(sizeof(T))};
    return static_cast<T*>(block);
}

/// Bytes of a cache line: host_lined_array starts its arrays there, so that
/// no 32-byte vector access of an array of doubles straddles two lines and
/// arrays of different threads never share one.
inline constexpr std::size_t cache_line = 64;

/// host_array starting at a multiple of cache_line, whatever the host's own
/// alignment (the block is taken cache_line - 1 bytes longer and the array
/// starts at its first line boundary). Its speed then no longer depends on
/// where the host's allocator happens to place it.
template <class T>
T* host_lined_array(std::size_t count)
{
    const std::size_t bytes = block_bytes(count, sizeof(T));
    void* block = bytes > std::numeric_limits<std::size_t>::max() - (cache_line - 1)
                      ? nullptr
                      : host_malloc(bytes + cache_line - 1);
    if (!block) throw host_out_of_memory{static_cast<double>(count) * static_cast<double>(sizeof(T))};
    const auto at = (reinterpret_cast<std::uintptr_t>(block) + (cache_line - 1)) & ~std::uintptr_t{cache_line - 1};
    return reinterpret_cast<T*>(at);
}

/// `count` zero-filled elements of T from host_calloc (at least one); throws
/// host_out_of_memory when the host has none.
template <class T>
T* host_zeroed(std::size_t count)
{
    void* block = host_calloc(count ? count : 1, sizeof(T));
    if (!block) throw host_out_of_memory{static_cast<double>(count) * static_cast<double>(sizeof(T))};
    return static_cast<T*>(block);
}
