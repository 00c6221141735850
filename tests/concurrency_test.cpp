// Concurrent calls: eight threads decode different words at once, each call in
// its own host scope and some calls with several threads of their own, and
// every result must equal the one a sequential run gave. A decoder that kept
// static or global state, or shared scratch between calls, would mix words;
// one that wrote to a compiled graph would spoil the batches sharing it.
#include <gtest/gtest.h>

#include <atomic>
#include <latch>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "batch/decode_batch.h"
#include "dense/decode_matrix.h"
#include "sparse/decode_lists.h"
#include "standin.h"
#include "support/random_codes.h"

// The module entries, built for the stand-in host under these names.
extern "C" void veltrin_new_mexFunction(int nlhs, mxArray* plhs[], int nrhs, const mxArray* prhs[]);
extern "C" void veltrin_mexFunction(int nlhs, mxArray* plhs[], int nrhs, const mxArray* prhs[]);

namespace {

using testdata::list_code;

/// One decoding job: a code, a received word and the result of a sequential
/// single-threaded run.
struct job {
    std::string name;
    bool dense;  ///< decode with the matrix decoder (else the list decoder)
    list_code code;
    std::vector<double> llr;
    std::vector<double> q_init;  ///< dense only: M x N starting values
    double max_iterations;
    std::vector<double> bits;  ///< sequential result
    double iterations = 0.0;
};

/// Decodes `j` with `options` in a scope of its own; returns bits and count.
std::vector<double> decode(const job& j, const engine_options& options, double& iterations)
{
    const list_code& c = j.code;
    std::vector<double> bits(static_cast<std::size_t>(c.n_bits), 0.0);
    standin::call_scope scope;
    const decode_status s = j.dense ? decode_matrix(0.0, c.H.data(), j.max_iterations, j.q_init.data(), bits.data(),
                                                    c.n_checks, c.n_bits, &iterations, j.llr.data(), options)
                                    : decode_lists(j.max_iterations, bits.data(), c.n_checks, c.n_bits, &iterations,
                                                   j.llr.data(), c.check_lists.data(), c.check_degree, c.check_pad,
                                                   c.bit_lists.data(), c.bit_degree, c.bit_pad, options);
    if (!s.ok()) iterations = -1.0;  // reported as a mismatch by the caller
    return bits;
}

/// Calls the module entry for `j` through the stand-in host in a scope of its
/// own, every input built inside that scope; with `broken`, llr is one
/// element short, which the entry must reject. Returns bits and count, or
/// the error identifier in `error`.
std::vector<double> call_entry(const job& j, bool broken, double& iterations, std::string& error)
{
    const list_code& c = j.code;
    const auto M = static_cast<std::size_t>(c.n_checks);
    const auto N = static_cast<std::size_t>(c.n_bits);
    std::vector<double> llr = j.llr;
    if (broken) llr.pop_back();
    standin::call_scope scope;
    standin::call_result r;
    if (j.dense) {
        r = standin::call(
            veltrin_mexFunction, 2,
            {standin::make_scalar(0.0), standin::make_double(M, N, c.H), standin::make_scalar(j.max_iterations),
             standin::make_double(M, N, j.q_init), standin::make_double(1, llr.size(), llr)});
    } else {
        const auto dc = static_cast<std::size_t>(c.check_degree);
        const auto dv = static_cast<std::size_t>(c.bit_degree);
        r = standin::call(veltrin_new_mexFunction, 2,
                          {standin::make_scalar(j.max_iterations), standin::make_double(1, llr.size(), llr),
                           standin::make_double(M, dc, c.check_lists), standin::make_scalar(c.check_degree),
                           standin::make_scalar(c.check_pad), standin::make_double(dv, N, c.bit_lists),
                           standin::make_scalar(c.bit_degree), standin::make_scalar(c.bit_pad),
                           standin::make_scalar(c.n_checks), standin::make_scalar(c.n_bits)});
    }
    error = r.error ? r.identifier : std::string();
    if (r.error) return {};
    iterations = standin::values(r.outputs[1])[0];
    return standin::values(r.outputs[0]);
}

/// Sixteen jobs over codes of different shapes and noise levels (some words
/// converge within the limit, some do not), each with its sequential result.
std::vector<job> make_jobs()
{
    testdata::rng_t rng(20240611);
    std::vector<job> jobs;
    const int sizes[] = {96, 600, 240, 480};
    const double ebn0[] = {1.0, 2.0, 3.0, 0.5};
    for (int k = 0; k < 16; ++k) {
        job j;
        j.dense = k % 2 == 1;
        const int n = sizes[k % 4];
        j.code = k % 3 == 2 ? testdata::irregular_code(n / 2, n, 1, 5, rng) : testdata::regular_code(n, 3, 6, rng);
        const std::vector<int> word = testdata::random_codeword(j.code.n_checks, j.code.n_bits, j.code.H, rng);
        const double rate = 1.0 - static_cast<double>(j.code.n_checks) / j.code.n_bits;
        j.llr = testdata::awgn_llr(word, ebn0[(k / 4) % 4], rate, rng);
        if (j.dense)
            j.q_init = testdata::q_init_with_garbage(
                j.code, [&](int, int bit) { return j.llr[static_cast<std::size_t>(bit)]; }, rng);
        j.max_iterations = 25;
        j.name = (j.dense ? "dense " : "lists ") + testdata::describe(j.code);
        j.bits = decode(j, {1, true}, j.iterations);
        jobs.push_back(std::move(j));
    }
    return jobs;
}

const std::vector<job>& jobs()
{
    static const std::vector<job> all = make_jobs();
    return all;
}

/// A result that differs from the sequential one.
struct mismatch {
    int thread, round;
    std::size_t job;
    int threads_per_call;
    double iterations;
};

/// Runs `work(t, found)` on each of `n_threads` threads t started together,
/// each thread adding what it found to a list of its own; returns the lists
/// joined in thread order.
template <class Work>
std::vector<mismatch> on_threads_together(int n_threads, Work work)
{
    std::vector<std::vector<mismatch>> found(static_cast<std::size_t>(n_threads));
    std::latch start(n_threads);
    std::vector<std::thread> pool;
    for (int t = 0; t < n_threads; ++t)
        pool.emplace_back([&, t] {
            start.arrive_and_wait();
            work(t, found[static_cast<std::size_t>(t)]);
        });
    for (std::thread& th : pool) th.join();
    std::vector<mismatch> out;
    for (const auto& f : found) out.insert(out.end(), f.begin(), f.end());
    return out;
}

/// Runs every job `rounds` times on each of `n_threads` threads started
/// together, thread t taking the jobs in its own rotated order and
/// `threads_of(t, round)` threads per call; returns what differed.
template <class ThreadsOf>
std::vector<mismatch> run_concurrently(int n_threads, int rounds, ThreadsOf threads_of)
{
    const std::vector<job>& all = jobs();
    return on_threads_together(n_threads, [&](int t, std::vector<mismatch>& found) {
        for (int round = 0; round < rounds; ++round)
            for (std::size_t n = 0; n < all.size(); ++n) {
                const std::size_t k =
                    (n + static_cast<std::size_t>(t) * 5 + static_cast<std::size_t>(round)) % all.size();
                const int per_call = threads_of(t, round);
                double iterations = 0.0;
                const std::vector<double> bits = decode(all[k], {per_call, (t + round) % 2 == 0}, iterations);
                if (iterations != all[k].iterations || bits != all[k].bits)
                    found.push_back({t, round, k, per_call, iterations});
            }
    });
}

/// Each of `n_threads` threads calls the entries for every job `rounds`
/// times, every third call with a broken input; returns what differed.
std::vector<mismatch> call_entries_concurrently(int n_threads, int rounds)
{
    const std::vector<job>& all = jobs();
    return on_threads_together(n_threads, [&](int t, std::vector<mismatch>& found) {
        int n_call = 0;
        for (int round = 0; round < rounds; ++round)
            for (std::size_t n = 0; n < all.size(); ++n) {
                const std::size_t k =
                    (n + static_cast<std::size_t>(t) * 3 + static_cast<std::size_t>(round)) % all.size();
                const bool broken = ++n_call % 3 == 0;
                double iterations = -1.0;
                std::string error;
                const std::vector<double> bits = call_entry(all[k], broken, iterations, error);
                const std::string want_error = all[k].dense ? "veltrin:arrayTooShort" : "veltrin_new:arrayTooShort";
                const bool ok = broken ? error == want_error
                                       : error.empty() && iterations == all[k].iterations && bits == all[k].bits;
                if (!ok) found.push_back({t, round, k, 0, iterations});
            }
    });
}

void expect_none(const std::vector<mismatch>& found)
{
    for (const mismatch& m : found)
        ADD_FAILURE() << "thread " << m.thread << ", round " << m.round << ", " << jobs()[m.job].name
                      << (m.threads_per_call > 0 ? " with " + std::to_string(m.threads_per_call) + " threads per call"
                                                 : std::string(" through the entry"))
                      << ": " << m.iterations << " iterations instead of " << jobs()[m.job].iterations
                      << " (or different bits, or not the expected error)";
    EXPECT_TRUE(found.empty());
}

TEST(Concurrency, JobsAreDistinct)
{
    // The comparison only shows mixing if the words give different results.
    int converged = 0, at_limit = 0;
    for (const job& j : jobs()) (j.iterations < j.max_iterations ? converged : at_limit)++;
    EXPECT_GT(converged, 0);
    EXPECT_GT(at_limit, 0);
}

TEST(Concurrency, EightThreadsOneThreadPerCall)
{
    expect_none(run_concurrently(8, 2, [](int, int) { return 1; }));
}

TEST(Concurrency, EightThreadsWithNestedThreads)
{
    // Two to four threads inside each call, varying by thread and round.
    expect_none(run_concurrently(8, 2, [](int t, int round) { return 2 + (t + round) % 3; }));
}

TEST(Concurrency, EightThreadsThroughTheEntries)
{
    // Each thread has its own host scope; errors unwind on their own thread.
    expect_none(call_entries_concurrently(8, 2));
}

TEST(Concurrency, EightThreadsShareOneCompiledGraph)
{
    // One graph per form, compiled once and only read afterwards; eight
    // threads run batches on them at once, with 1 to 3 threads each.
    testdata::rng_t rng(31);
    const list_code c = testdata::regular_code(480, 3, 6, rng);
    const std::size_t n_words = 24;
    std::vector<double> llr;
    for (std::size_t k = 0; k < n_words; ++k) {
        const std::vector<double> w =
            testdata::awgn_llr(std::vector<int>(480, 0), 1.0 + 0.1 * static_cast<double>(k), 0.5, rng);
        llr.insert(llr.end(), w.begin(), w.end());
    }
    standin::call_scope graph_scope;
    compiled_code graphs[2];
    const code_lists lists = c.lists();
    matrix_view h;
    h.n_checks = c.n_checks;
    h.n_bits = c.n_bits;
    h.values = c.H.data();
    ASSERT_TRUE(compile_lists(lists, graphs[0]).ok());
    ASSERT_TRUE(compile_matrix(h, nullptr, graphs[1]).ok());

    struct outputs {
        std::vector<double> bits, iterations;
    };
    const auto run = [&](int form, int threads) {
        outputs o{std::vector<double>(llr.size()), std::vector<double>(n_words)};
        standin::call_scope scope;
        batch_outputs out;
        out.bits = o.bits.data();
        out.iterations = o.iterations.data();
        if (!decode_batch(graphs[form], 25.0, llr.data(), n_words, out, {threads, true}).ok())
            o.iterations.assign(n_words, -1.0);
        return o;
    };
    const outputs want[2] = {run(0, 1), run(1, 1)};
    std::atomic<int> differ{0};
    std::latch start(8);
    std::vector<std::thread> pool;
    for (int t = 0; t < 8; ++t)
        pool.emplace_back([&, t] {
            start.arrive_and_wait();
            for (int round = 0; round < 3; ++round) {
                const int form = (t + round) % 2;
                const outputs got = run(form, 1 + (t + round) % 3);
                if (got.bits != want[form].bits || got.iterations != want[form].iterations) ++differ;
            }
        });
    for (std::thread& th : pool) th.join();
    EXPECT_EQ(differ.load(), 0) << "of 24 concurrent batches";
}

}  // namespace
