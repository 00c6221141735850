// The outputs of the one-word modules (see word_outputs.h).
#include "host/word_outputs.h"

namespace host_args {

word_outputs::word_outputs(int nlhs, int n_bits)
    : nlhs_(nlhs),
      bits_(mxCreateDoubleMatrix(1, static_cast<mwSize>(n_bits), mxREAL)),
      iterations_(mxCreateDoubleScalar(0.0)),
      totals_(nlhs >= 3 ? mxCreateDoubleMatrix(1, static_cast<mwSize>(n_bits), mxREAL) : nullptr),
      satisfied_(nlhs >= 4 ? mxCreateLogicalMatrix(1, 1) : nullptr)
{
    // extra_.satisfied points at a member of this object, so the object has to stay where it is
    // while the decoder writes through extra().
    extra_.totals = totals_ ? mxGetPr(totals_) : nullptr;
    extra_.satisfied = satisfied_ ? &satisfied_flag_ : nullptr;
}

void word_outputs::hand_over(mxArray* plhs[])
{
    plhs[0] = bits_;
    if (nlhs_ >= 2) plhs[1] = iterations_;
    if (nlhs_ >= 3) plhs[2] = totals_;
    if (nlhs_ >= 4) {
        // The flag reaches the host's array only here, so hand_over must run after decoding has
        // finished.
        mxGetLogicals(satisfied_)[0] = satisfied_flag_;
        plhs[3] = satisfied_;
    }
}

}  // namespace host_args
