// The `core` source of the scratch module.
#include "scratch/scratch.h"

double scratch_core_twice(double x) { return 2.0 * x; }
