// The second source of the scratch module's own line. It grows a std::vector
// so that the module holds instances of standard library templates, which
// hidden visibility leaves exported unless the manifest's version script
// applies.
#include <vector>

#include "scratch/scratch.h"

double scratch_more_cube(double x)
{
    std::vector<double> factors;
    for (int k = 0; k < 3; ++k) factors.push_back(x);
    return factors[0] * factors[1] * factors[2];
}
