// The two allocation operations the decoder cores need of their host.
// The core calls only these; each host binding (the real host's array library
// or the stand-in) defines them, so no host type reaches the core.
#pragma once

#include <cstddef>

/// Zero-filled block of `count` elements of `size` bytes from the host's
/// per-call allocator. The core never frees it: the host reclaims it after the
/// call (also when the call ends in a host error).
void* host_calloc(std::size_t count, std::size_t size);

/// Block of `bytes` bytes, contents unspecified, from the same allocator.
void* host_malloc(std::size_t bytes);

/// `count` elements of T from host_malloc, contents unspecified. At least one
/// element is asked for, so an empty array is still a valid pointer.
template <class T>
T* host_array(std::size_t count)
{
    return static_cast<T*>(host_malloc((count ? count : 1) * sizeof(T)));
}

/// `count` zero-filled elements of T from host_calloc (at least one).
template <class T>
T* host_zeroed(std::size_t count)
{
    return static_cast<T*>(host_calloc(count ? count : 1, sizeof(T)));
}
