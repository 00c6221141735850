// Entry fuzz target: both module entries called through the stand-in host
// with the calls that entry_cases.h makes from the fuzz bytes.
#include <cstddef>
#include <cstdint>

#include "entry_cases.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    fuzzing::run_entry_case(data, size);
    return 0;
}
