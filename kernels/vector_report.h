// What veltrin_kernels reports: for every part of the toolbox that has a
// vector path, which path it takes in this process and why.
#pragma once

#include <string>
#include <vector>

/// One part's path.
struct part_path {
    /// "math" (tanh and log of the check update), "lanes" (the batch's four
    /// words), "channel", "matrix" (the compile's scan of a full H)
    const char* name;
    const char* path;    ///< "avx2" or "scalar"
    std::string reason;  ///< why: the check that failed, or what runs
};

/// Every part with a vector path, in that order: the exact math kernels by
/// their guard (exact_math::active_kernels), the batch's lanes, the channel
/// and the matrix scan by the process's vector-code decision
/// (vector_path::avx2).
std::vector<part_path> vector_report();
