// The second source of the scratch module's own line.
#include "scratch/scratch.h"

double scratch_more_cube(double x) { return x * x * x; }
