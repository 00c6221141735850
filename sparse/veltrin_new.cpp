// Entry of the module veltrin_new: reads its ten inputs by one table, runs the
// list decoder on one word and packs up to four outputs.
#include "common/seam/alloc.h"
#include "host/args.h"
#include "sparse/decode_sparse.h"

namespace {

const host_args::module veltrin_new{
    "veltrin_new",
    "[bits, iterations, totals, satisfied] = veltrin_new(max_iterations, llr, check_lists, check_degree, check_pad, "
    "bit_lists, bit_degree, bit_pad, num_checks, num_bits)"};

/// Inputs 1 and 2; inputs 3 to 10 are the code, read by host_args::list_table.
enum word_item { max_iterations, llr, n_word_items };
const host_args::input word_table[n_word_items] = {{"max_iterations", host_args::kind::scalar},
                                                   {"llr", host_args::kind::array}};

constexpr int n_inputs = n_word_items + host_args::n_list_items;

}  // namespace

void mexFunction(int nlhs, mxArray* plhs[], int nrhs, const mxArray* prhs[])
{
    host_call_arena arena;  // first: working memory in a few host blocks
    host_args::check_arity(veltrin_new, nlhs, nrhs, n_inputs, 4);
    host_args::value word[n_word_items];
    host_args::value items[host_args::n_list_items];
    host_args::read_inputs(veltrin_new, word_table, n_word_items, prhs, 1, word);
    host_args::read_inputs(veltrin_new, host_args::list_table, host_args::n_list_items, prhs + n_word_items,
                           n_word_items + 1, items);
    host_args::check_length(veltrin_new, word[llr], static_cast<std::uint64_t>(items[host_args::num_bits].count),
                            "num_bits");
    const host_args::list_code code = host_args::check_list_code(veltrin_new, items);
    host_args::check_one_word(veltrin_new, word[llr], code.n_bits);

    // The optional outputs are made only when asked for, so a call with one
    // or two outputs makes exactly the arrays it always did.
    mxArray* bits_out = mxCreateDoubleMatrix(1, static_cast<mwSize>(code.n_bits), mxREAL);
    mxArray* iterations_out = mxCreateDoubleScalar(0.0);
    mxArray* totals_out = nlhs >= 3 ? mxCreateDoubleMatrix(1, static_cast<mwSize>(code.n_bits), mxREAL) : nullptr;
    mxArray* satisfied_out = nlhs >= 4 ? mxCreateLogicalMatrix(1, 1) : nullptr;
    bool satisfied = false;
    optional_outputs extra;
    extra.totals = totals_out ? mxGetPr(totals_out) : nullptr;
    extra.satisfied = satisfied_out ? &satisfied : nullptr;

    const decode_status status =
        decode_sparse(word[max_iterations].scalar, mxGetPr(bits_out), code.n_checks, code.n_bits,
                      mxGetPr(iterations_out), mxGetPr(word[llr].array), code.check_lists, code.check_degree,
                      code.check_pad, code.bit_lists, code.bit_degree, code.bit_pad, engine_options{}, extra);
    if (!status.ok()) host_args::report_list_fault(veltrin_new, status, code);

    // The host's slot array has max(nlhs, 1) entries; an output without a
    // slot is reclaimed by the host with the call's other arrays.
    plhs[0] = bits_out;
    if (nlhs >= 2) plhs[1] = iterations_out;
    if (nlhs >= 3) plhs[2] = totals_out;
    if (nlhs >= 4) {
        mxGetLogicals(satisfied_out)[0] = satisfied;
        plhs[3] = satisfied_out;
    }
}
