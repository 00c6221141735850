// Binds the core's host operations (allocation, interrupt state) to the host.
// Compiled once per host against that host's "mex.h": the real host's (Octave
// or MATLAB) or the stand-in's.
#include "host_alloc.h"
#include "host_interrupt.h"

#include <cstdlib>
#include <limits>

#include "mex.h"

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

}  // namespace

void* host_calloc(std::size_t count, std::size_t size)
{
    if (size != 0 && count > std::numeric_limits<std::size_t>::max() / size) return nullptr;
    if (!memory_available(count * size)) return nullptr;
    return mxCalloc(count, size);
}

void* host_malloc(std::size_t bytes)
{
    if (!memory_available(bytes)) return nullptr;
    return mxMalloc(bytes);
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
