// Binds the core's host operations (allocation, interrupt state) to the host.
// Compiled once per host against that host's "mex.h": the real host's (Octave
// or MATLAB) or the stand-in's.
#include "common/seam/alloc.h"
#include "common/seam/interrupt.h"
#include "host/call.h"

#include <algorithm>
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <limits>

#include "mex.h"

// Under AddressSanitizer the unused parts of an arena's host blocks are
// poisoned, so a piece overrun is still reported as for a block of its own.
#if defined(__SANITIZE_ADDRESS__)
#define VELTRIN_ARENA_POISON 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define VELTRIN_ARENA_POISON 1
#endif
#endif
#if defined(VELTRIN_ARENA_POISON)
#include <sanitizer/asan_interface.h>
#define VELTRIN_POISON(p, n) ASAN_POISON_MEMORY_REGION(p, n)
#define VELTRIN_UNPOISON(p, n) ASAN_UNPOISON_MEMORY_REGION(p, n)
#else
#define VELTRIN_POISON(p, n) ((void)(p), (void)(n))
#define VELTRIN_UNPOISON(p, n) ((void)(p), (void)(n))
#endif

#if defined(VELTRIN_STANDIN_HOST)
#include "standin.h"
#elif defined(HAVE_OCTAVE)
#include <octave/quit.h>
#else
// MATLAB's interrupt query, from its libut (linked with -lut).
extern "C" bool utIsInterruptPending(void);
extern "C" bool utSetInterruptPending(bool);
#endif

namespace {

/// Whether the C library can give a block of `bytes` now. The hosts raise
/// their own error (in Octave without an identifier) when their allocator
/// fails, which the core could not report as its fault; so the size is tried
/// first with std::malloc and given back at once.
bool memory_available(std::size_t bytes)
{
    void* probe = std::malloc(bytes ? bytes : 1);
    if (!probe) return false;
    std::free(probe);
    return true;
}

/// A host block of `bytes`, or nullptr when the memory is not there.
void* host_block(std::size_t bytes)
{
    if (!memory_available(bytes)) return nullptr;
    return mxMalloc(bytes);
}

constexpr std::size_t first_block = std::size_t{64} << 10;
constexpr std::size_t largest_block = std::size_t{16} << 20;
constexpr std::size_t piece_alignment = alignof(std::max_align_t);

/// The arena open on this thread, if any (each module has its own copy).
thread_local host_call_arena* open_arena = nullptr;

}  // namespace

bool host_memory_available(std::size_t bytes) { return memory_available(bytes); }

host_call_arena::host_call_arena() : block_(first_block) { open_arena = this; }

host_call_arena::~host_call_arena()
{
    if (open_arena == this) open_arena = nullptr;
}

void* host_call_arena::allocate(std::size_t bytes)
{
    if (bytes > std::numeric_limits<std::size_t>::max() - piece_alignment) return nullptr;
    const std::size_t rounded = (std::max<std::size_t>(bytes, 1) + piece_alignment - 1) & ~(piece_alignment - 1);
    if (rounded > left_) {
        if (rounded >= block_ / 2) return host_block(rounded);
        auto* block = static_cast<char*>(host_block(block_));
        if (!block) return nullptr;
        VELTRIN_POISON(block, block_);
        next_ = block;
        left_ = block_;
        block_ = std::min(2 * block_, largest_block);
    }
    void* piece = next_;
    VELTRIN_UNPOISON(piece, bytes);
    next_ += rounded;
    left_ -= rounded;
    return piece;
}

void* host_calloc(std::size_t count, std::size_t size)
{
    if (size != 0 && count > std::numeric_limits<std::size_t>::max() / size) return nullptr;
    if (open_arena) {
        void* piece = open_arena->allocate(count * size);
        if (piece) std::memset(piece, 0, count * size);
        return piece;
    }
    if (!memory_available(count * size)) return nullptr;
    return mxCalloc(count, size);
}

void* host_malloc(std::size_t bytes)
{
    if (open_arena) return open_arena->allocate(bytes);
    return host_block(bytes);
}

#if defined(VELTRIN_STANDIN_HOST)

bool host_interrupt_pending() { return standin::interrupt_pending(); }

void host_handle_interrupt() { standin::handle_interrupt(); }

#elif defined(HAVE_OCTAVE)

// Octave's signal handlers set octave_signal_caught on SIGINT and SIGTERM;
// octave_quit() clears it and throws the interpreter's own exception, which
// ends a script or returns to the prompt exactly as for Octave's own loops.
bool host_interrupt_pending() { return octave_signal_caught != 0; }

void host_handle_interrupt() { octave_quit(); }

#else

bool host_interrupt_pending() { return utIsInterruptPending(); }

// MATLAB has no call that resumes its own interrupt handling from a module:
// the flag is cleared and the entry raises its error, which stops the script.
void host_handle_interrupt() { utSetInterruptPending(false); }

#endif
