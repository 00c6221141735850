// The run-time constant of the tanh rule's saturation shortcut.
#include "common/rule/update_rule.h"

namespace {

double find_saturation_bound()
{
    const auto saturates = [](double x) { return std::tanh(x) == 1.0 && std::tanh(-x) == -1.0; };
    double hi = 24.0;
    if (!saturates(hi)) return std::numeric_limits<double>::infinity();
    double lo = 16.0;
    if (saturates(lo)) return lo;
    for (int step = 0; step < 24; ++step) {
        const double mid = lo + (hi - lo) * 0.5;
        if (saturates(mid))
            hi = mid;
        else
            lo = mid;
    }
    return hi;
}

}  // namespace

double tanh_saturation_bound()
{
    // The linked tanh does not change while the process runs.
    static const double bound = find_saturation_bound();
    return bound;
}
