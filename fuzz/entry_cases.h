// Module entry calls made from fuzz bytes: valid calls, valid calls with a
// few things broken, and calls of arbitrary arrays, each run through the
// stand-in host and checked. Shared by the entry fuzz target and the long
// call loop that runs under valgrind.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

// The module entries, built for the stand-in host under these names.
#include "standin.h"
extern "C" void veltrin_new_mexFunction(int nlhs, mxArray* plhs[], int nrhs, const mxArray* prhs[]);
extern "C" void veltrin_mexFunction(int nlhs, mxArray* plhs[], int nrhs, const mxArray* prhs[]);

namespace fuzzing {

/// How a call was made and how it ended.
struct entry_outcome {
    bool lists = false;      ///< the list module's entry (else the matrix module's)
    int kind = 0;            ///< 0 valid call, 1 valid call with breakage, 2 arbitrary arrays
    bool error = false;      ///< the entry raised a host error
    std::string identifier;  ///< its identifier when it did
};

/// Builds one entry call from `data` (`size` bytes), runs it in a scope of
/// its own and checks it. A valid call must decode exactly as the literal
/// decoder does; any call must either decode (outputs of the right class,
/// shape and values) or raise an error of its module, and must leave its
/// inputs unchanged. Iteration limits and counts are bounded so that every
/// call ends quickly. A violation prints the call and aborts.
entry_outcome run_entry_case(const std::uint8_t* data, std::size_t size);

}  // namespace fuzzing
