// The batch decoder's rules and schedules side by side in one run, one
// thread: (1) ns per edge per iteration of every rule, flooding and layered,
// four lanes and word by word, at a fixed 50 iterations (no early stop) on
// the 1944- and 2048-bit codes; (2) layered against flooding sum-product on
// the 1944-bit code at its frame error rate 1e-2 point with the early stop:
// frame error rate, mean iterations and ns per edge per iteration of each.
// Prints figures only. The math kernels' path is fixed per process: run once
// as is and once with VELTRIN_KERNELS=scalar.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "batch/decode_batch.h"
#include "bench_support.h"
#include "common/math/exact_math_guard.h"
#include "common/threads/threads.h"
#include "sparse/decode_lists.h"
#include "standin.h"
#include "support/channel.h"
#include "support/codes.h"

namespace {

using clock_type = std::chrono::steady_clock;

constexpr std::uint64_t frame_seed = 2026;

/// One decoder of the tables (scale 0.75, offset 0.5).
struct decoder_row {
    const char* name;
    check_rule rule;
    schedule_kind schedule;
};

const decoder_row fixed_rows[] = {
    {"sum-product", check_rule::sum_product, schedule_kind::flooding},
    {"min-sum", check_rule::min_sum, schedule_kind::flooding},
    {"normalized min-sum", check_rule::normalized_min_sum, schedule_kind::flooding},
    {"offset min-sum", check_rule::offset_min_sum, schedule_kind::flooding},
    {"layered sum-product", check_rule::sum_product, schedule_kind::layered},
    {"layered norm. min-sum", check_rule::normalized_min_sum, schedule_kind::layered},
};

/// What a batch run gives and how long it took.
struct run_figures {
    double seconds = 0.0;
    double iterations = 0.0;  ///< summed over the words
    std::size_t frame_errors = 0;
};

run_figures run(const compiled_code& code, const std::vector<double>& llr, std::size_t n_words, double limit,
                const decoder_row& row, bool early_stop, bool lanes)
{
    const auto n = static_cast<std::size_t>(code.graph.n_bits);
    std::vector<double> bits(n * n_words), iterations(n_words);
    compiled_code c = code;
    c.rule = rule_in_form(code.rule, row.rule, 0.75, 0.5);
    batch_options options;
    options.threads = 1;
    options.lanes = lanes;
    options.schedule = row.schedule;
    options.early_stop = early_stop;
    standin::call_scope scope;
    const auto start = clock_type::now();
    const decode_status s =
        decode_batch(c, limit, llr.data(), n_words, {bits.data(), iterations.data(), nullptr, nullptr}, options);
    run_figures f;
    f.seconds = std::chrono::duration<double>(clock_type::now() - start).count();
    if (!s.ok()) std::printf("  (fault %d)\n", static_cast<int>(s.fault));
    for (std::size_t k = 0; k < n_words; ++k) {
        f.iterations += iterations[k];
        for (std::size_t j = 0; j < n; ++j)
            if (bits[k * n + j] != 0.0) {
                ++f.frame_errors;
                break;
            }
    }
    return f;
}

std::vector<double> frames(const testdata::code& c, double ebn0, std::size_t n_words)
{
    std::vector<double> llr;
    for (std::size_t k = 0; k < n_words; ++k) {
        const std::vector<double> w = testdata::awgn_frame(c.n_bits, ebn0, c.rate, frame_seed, k);
        llr.insert(llr.end(), w.begin(), w.end());
    }
    return llr;
}

double ns_per_edge(const run_figures& f, const testdata::code& c)
{
    return f.seconds * 1e9 / (f.iterations * static_cast<double>(c.n_edges));
}

/// Table 1 on one code.
void fixed_iterations(const testdata::code& c, const compiled_code& g, double ebn0, std::size_t n_words)
{
    const std::vector<double> llr = frames(c, ebn0, n_words);
    std::printf("  50 fixed iterations, %.2f dB, %zu words, one thread\n", ebn0, n_words);
    std::printf("    %-22s %16s %12s %16s %12s\n", "decoder", "lanes ns/e/it", "vs sum-prod", "1 word ns/e/it",
                "vs sum-prod");
    run(g, llr, n_words, 50.0, fixed_rows[0], false, true);  // warm-up: first touch of the pages
    double base_lanes = 0.0, base_word = 0.0;
    for (const decoder_row& row : fixed_rows) {
        const double lanes = ns_per_edge(run(g, llr, n_words, 50.0, row, false, true), c);
        const double word = ns_per_edge(run(g, llr, n_words / 4, 50.0, row, false, false), c);
        if (base_lanes == 0.0) {
            base_lanes = lanes;
            base_word = word;
        }
        std::printf("    %-22s %16.3f %11.2fx %16.3f %11.2fx\n", row.name, lanes, base_lanes / lanes, word,
                    base_word / word);
    }
}

/// Table 2 on one code.
void layered_against_flooding(const testdata::code& c, const compiled_code& g, double ebn0, std::size_t n_words)
{
    const std::vector<double> llr = frames(c, ebn0, n_words);
    std::printf("  sum-product with the early stop, limit 50, %.2f dB, %zu words, one thread, four lanes\n", ebn0,
                n_words);
    std::printf("    %-10s %8s %10s %16s %16s\n", "schedule", "errors", "FER", "mean iterations", "ns/edge/iter");
    double flooding_ns = 0.0, flooding_iterations = 0.0;
    for (const schedule_kind s : {schedule_kind::flooding, schedule_kind::layered}) {
        const decoder_row row{"", check_rule::sum_product, s};
        const run_figures f = run(g, llr, n_words, 50.0, row, true, true);
        const double mean = f.iterations / static_cast<double>(n_words);
        std::printf("    %-10s %8zu %10.4f %16.2f %16.3f\n", s == schedule_kind::layered ? "layered" : "flooding",
                    f.frame_errors, static_cast<double>(f.frame_errors) / static_cast<double>(n_words), mean,
                    ns_per_edge(f, c));
        if (s == schedule_kind::flooding) {
            flooding_ns = ns_per_edge(f, c);
            flooding_iterations = mean;
        } else {
            std::printf("    layered / flooding: mean iterations %.2fx, ns/edge/iter %.2fx\n",
                        mean / flooding_iterations, ns_per_edge(f, c) / flooding_ns);
        }
    }
}

}  // namespace

int main(int argc, char** argv)
{
    bool smoke = false;
    std::size_t divisor = 1;
    // The 1944-bit code's frame error rate 1e-2 point of flooding sum-product
    // at limit 50 with the early stop.
    double layered_ebn0 = 1.375;
    for (int a = 1; a < argc; ++a) {
        if (!std::strcmp(argv[a], "--smoke"))
            smoke = true;
        else if (!std::strcmp(argv[a], "--quick"))
            divisor = 8;
        else if (!std::strcmp(argv[a], "--layered-ebn0") && a + 1 < argc)
            layered_ebn0 = std::atof(argv[++a]);
        else {
            std::printf(
                "usage: rules_bench [--quick] [--smoke] [--layered-ebn0 DB]\n  --quick  an eighth of the words\n"
                "  --smoke  a few words of one code\n  --layered-ebn0 DB  Eb/N0 of the layered table (1.375)\n");
            return 2;
        }
    }
    const exact_math::kernel_choice& kernels = exact_math::active_kernels();
    std::printf("rules_bench: available_threads %d (figures on one thread)\n", available_threads());
    std::printf("kernels: %s (%s)\n", kernels.path == exact_math::kernel_path::avx2 ? "avx2" : "scalar",
                kernels.reason.c_str());
    struct code_point {
        const char* file;
        double ebn0;   ///< of the fixed-iteration table
        bool layered;  ///< also the layered table
    };
    const code_point codes[] = {{"IEEE802.11n_1944_972_R12.alist", 1.25, true},
                                {"10GBPS-ETHERNET_1723_2048.alist", 3.5, false}};
    bool any = false;
    for (const code_point& p : codes) {
        const std::string path = testdata::standard_code_path(p.file);
        if (path.empty()) continue;
        any = true;
        const testdata::code c = testdata::read_alist(path);
        standin::call_scope scope;
        compiled_code g;
        if (!bench::compile_code(c, g)) continue;
        std::printf("\n%s: N %d, M %d, edges %zu\n", c.name.c_str(), c.n_bits, c.n_checks, c.n_edges);
        fixed_iterations(c, g, p.ebn0, smoke ? 8 : 256 / divisor);
        if (p.layered) layered_against_flooding(c, g, layered_ebn0, smoke ? 8 : 8000 / divisor);
        if (smoke) break;
    }
    if (!any) std::printf("%s\n", testdata::codes_not_found("the 1944- and 2048-bit codes").c_str());
    return 0;
}
