// Binds the core's allocation operations to the host's array library.
// Compiled once per host (real host or stand-in) against that host's "mex.h".
#include "host_alloc.h"

#include "mex.h"

void* host_calloc(std::size_t count, std::size_t size) { return mxCalloc(count, size); }

void* host_malloc(std::size_t bytes) { return mxMalloc(bytes); }
