// The outputs of the one-word modules (veltrin_new, veltrin): the decided
// bits and the count always, the totals and the satisfied flag when asked for.
#pragma once

#include "common/schedule/schedule.h"
#include "mex.h"

namespace host_args {

/// The four outputs of a one-word call, made as the call asks: bits (1 x
/// n_bits) and iterations always, totals (1 x n_bits) for nlhs >= 3 and
/// satisfied (logical) for nlhs >= 4, so that a call with one or two outputs
/// makes exactly the arrays it always did.
class word_outputs {
public:
    word_outputs(int nlhs, int n_bits);

    double* bits() const { return mxGetPr(bits_); }
    double* iterations() const { return mxGetPr(iterations_); }
    /// Where the decoder writes the totals and the flag (nullptr where not asked for).
    const optional_outputs& extra() const { return extra_; }

    /// Puts the outputs into the host's slots. The host's slot array has
    /// max(nlhs, 1) entries; an output without a slot is reclaimed by the host
    /// with the call's other arrays.
    void hand_over(mxArray* plhs[]);

private:
    int nlhs_;
    mxArray* bits_;
    mxArray* iterations_;
    mxArray* totals_;
    mxArray* satisfied_;
    bool satisfied_flag_ = false;
    optional_outputs extra_;
};

}  // namespace host_args
