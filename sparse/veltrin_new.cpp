// Entry of the module veltrin_new: reads its ten inputs by one table, runs the
// list decoder on one word and packs up to four outputs.
#include "host/args.h"
#include "host/call.h"
#include "host/word_outputs.h"
#include "sparse/decode_lists.h"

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
    const host_args::entry_call call(veltrin_new, nlhs, nrhs, n_inputs, 4);  // first: the call's arena, the arity
    host_args::value word[n_word_items];
    host_args::value items[host_args::n_list_items];
    host_args::read_inputs(veltrin_new, word_table, n_word_items, prhs, 1, word);
    host_args::read_inputs(veltrin_new, host_args::list_table, host_args::n_list_items, prhs + n_word_items,
                           n_word_items + 1, items);
    host_args::check_length(veltrin_new, word[llr], static_cast<std::uint64_t>(items[host_args::num_bits].count),
                            "num_bits");
    const host_args::list_input input = host_args::read_list_code(veltrin_new, items);
    const code_lists& code = input.lists;
    host_args::check_one_word(veltrin_new, word[llr], code.n_bits);

    host_args::word_outputs out(nlhs, code.n_bits);
    const decode_status status =
        decode_lists(word[max_iterations].scalar, out.bits(), code.n_checks, code.n_bits, out.iterations(),
                     mxGetPr(word[llr].array), code.check_lists, code.check_degree, code.check_pad, code.bit_lists,
                     code.bit_degree, code.bit_pad, engine_options{}, out.extra());
    if (!status.ok()) host_args::report_list_fault(veltrin_new, status, input);
    out.hand_over(plhs);
}
