// The `host` source of the scratch module.
#include "scratch/scratch.h"

double scratch_host_half() { return 0.5; }
