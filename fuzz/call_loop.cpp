// A long loop of entry calls through the stand-in host, for the memory
// checkers: calls made from seeded pseudo-random bytes (about half of them
// valid, the rest broken or arbitrary), each checked as the entry fuzz target
// checks it. Prints how many calls raised each kind of error, then how many
// decoded; a failed check aborts.
//   call_loop [calls] [seed]     defaults: 100000 calls, seed 1
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "entry_cases.h"

int main(int argc, char** argv)
{
    const long calls = argc > 1 ? std::strtol(argv[1], nullptr, 10) : 100000;
    const unsigned long seed = argc > 2 ? std::strtoul(argv[2], nullptr, 10) : 1;
    std::mt19937_64 rng(seed);
    std::vector<std::uint8_t> bytes;
    long decoded = 0;
    long valid = 0;
    std::map<std::string, long> errors;
    for (long n = 0; n < calls; ++n) {
        // Short byte strings keep the codes small (past the end every choice
        // is zero), so that the loop stays quick under valgrind.
        bytes.resize(16 + rng() % 112);
        for (auto& b : bytes) b = static_cast<std::uint8_t>(rng());
        const fuzzing::entry_outcome out = fuzzing::run_entry_case(bytes.data(), bytes.size());
        valid += out.kind == 0;
        if (out.error)
            ++errors[out.identifier];
        else
            ++decoded;
    }
    for (const auto& [identifier, count] : errors) std::printf("  %-32s %ld\n", identifier.c_str(), count);
    std::printf("%ld calls (%ld valid): %ld decoded, %ld raised an error\n", calls, valid, decoded, calls - decoded);
    return 0;
}
