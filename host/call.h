// What every module entry opens first: the call's working memory (the arena
// of host blocks the core's allocations are carved from) and the arity check.
#pragma once

#include <cstddef>

#include "host/args.h"

/// One host call's working memory carved from a few large host blocks. While
/// an arena is open on a thread, host_malloc and host_calloc on that thread
/// hand out pieces of host blocks of 64 KiB and up (doubling, up to 16 MiB;
/// a request of half the current block size or more gets a host block of its
/// own), all still reclaimed by the host after the call. A call then makes a
/// handful of host allocations instead of one per array: some hosts keep
/// bookkeeping for every block they ever handed out at a new address, which a
/// long loop of calls would otherwise grow without bound. Each module entry
/// opens one as the first thing it does (through host_args::entry_call), so
/// an arena left behind by a call that unwound without its destructor is
/// replaced before any allocation; without an open arena every request goes
/// to the host as it is. Defined with the host binding (binding.cpp).
class host_call_arena {
public:
    host_call_arena();
    ~host_call_arena();
    host_call_arena(const host_call_arena&) = delete;
    host_call_arena& operator=(const host_call_arena&) = delete;

    /// A piece of `bytes` bytes aligned for any type, or nullptr when the host
    /// has no memory for a new block.
    void* allocate(std::size_t bytes);

private:
    char* next_ = nullptr;   ///< free space of the current host block
    std::size_t left_ = 0;   ///< bytes left there
    std::size_t block_ = 0;  ///< size of the next host block
};

/// Whether the C library can give a block of `bytes` now (tried and given
/// back at once). An entry asks before it creates an output array so large
/// that the host's own allocation failure, an error without an identifier,
/// would end the call. Defined with the host binding (binding.cpp).
bool host_memory_available(std::size_t bytes);

namespace host_args {

/// The opening of a module entry, its first statement:
///   const host_args::entry_call call(veltrin_thing, nlhs, nrhs, min_inputs, max_outputs);
/// opens the call's arena (before anything is allocated) and checks the
/// arity (check_arity); the arena closes when the entry returns.
class entry_call {
public:
    entry_call(const module& m, int nlhs, int nrhs, int min_inputs, int max_outputs)
    {
        check_arity(m, nlhs, nrhs, min_inputs, max_outputs);
    }

private:
    host_call_arena arena_;  ///< opened before the arity check runs
};

}  // namespace host_args
