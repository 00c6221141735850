// The one thread policy of every module (how many threads a call may use) and
// the per-call team of threads that runs the passes of an iteration.
#pragma once

#include <pthread.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <type_traits>
#include <vector>

/// Threads a call may use when its count is automatic: the CPUs in the
/// calling thread's affinity mask (so taskset and cpusets are honoured),
/// capped by the CPU bandwidth limit of this process's cgroup (a container's
/// or a job's CPU quota) and by the first value of OMP_NUM_THREADS when that
/// is a positive whole number, and at least 1.
///
/// There is deliberately no guess from the load average: it counts this
/// process's own recent work, so on a quiet machine a long run would settle
/// at about half the cores, and it lags the real load by a minute either way.
/// The team below does not need the guess: its passes hand out small chunks,
/// so a thread the system pauses on a busy machine delays a pass by the chunk
/// it holds, not by its share, and its waits block instead of spinning. A
/// quota is different: once more threads than it grants have used it up, the
/// system stops every one of them until the next period.
int available_threads();

/// The CPUs (rounded up) that the tightest CPU bandwidth limit on the path
/// from this process's cgroup to its hierarchy's root grants: cgroup v2
/// cpu.max, or v1 cpu.cfs_quota_us over cpu.cfs_period_us; 0 when there is
/// none or it cannot be read.
///   proc_root  the folder holding self/cgroup and self/mountinfo ("/proc";
///              tests give a tree of their own)
int cgroup_cpu_cap(const char* proc_root = "/proc");

/// The thread cap that an OMP_NUM_THREADS value sets: its first
/// comma-separated entry when that is a whole number from 1 up (surrounding
/// blanks allowed), else 0 (no cap). `value` may be null (the variable is
/// unset). Values above INT_MAX give INT_MAX.
int thread_cap_from_env(const char* value);

/// The threads of one call: `size() - 1` worker threads, started when the
/// team is made and joined by its destructor, and the calling thread, which
/// is member 0 and works in every pass too. The team holds no global state, so
/// nothing outlives the call that made it (a host may unload the module right
/// after). With one member, everything runs inline and no thread is started.
///
/// A pass splits [0, n_items) into chunks that members claim one at a time
/// from an atomic counter tagged with the pass's number, so a member that
/// wakes late can never claim a chunk of a newer pass. The pass ends when
/// every chunk has run, not when every member has arrived: a member the
/// system has paused delays a pass by at most the chunk it holds, and one
/// that has not woken at all delays it not at all. Waiting members spin for a
/// bounded 20 microseconds (so the passes of an iteration, which follow each
/// other within that time, do not pay a wake-up each) and then block on a
/// condition variable.
///
/// Members must not allocate from the host (only member 0 is the host's
/// thread), and a body must not throw on a worker (std::terminate); a body
/// that throws on member 0 cancels the pass's unclaimed chunks, waits for the
/// claimed ones and rethrows.
class worker_team {
public:
    /// Time a member spins on a shared flag before it blocks: about the
    /// longest chunk of a split word's pass at full width, so members stay
    /// awake from one pass of an iteration to the next; short enough that a
    /// spinning member on an oversubscribed machine takes little from one
    /// that holds a chunk (bench/threads_policy_bench.cpp measures 0 to 50).
    static constexpr std::chrono::nanoseconds default_spin{std::chrono::microseconds(20)};
    /// Longest wait between two calls of a pass's stop test while member 0
    /// waits for other members' chunks.
    static constexpr std::chrono::milliseconds stop_poll{10};

    /// A team of `threads` members (threads < 1 counts as 1). It starts one
    /// worker, and the workers start the others while the caller goes on: a
    /// call pays for one thread start, and members join the passes as they
    /// come up.
    /// When the system refuses a thread, the members not started take no
    /// chunks (and if it refuses the first, the team has one member).
    ///   spin  bounded spin before a member blocks (0: block at once)
    explicit worker_team(int threads, std::chrono::nanoseconds spin = default_spin);
    /// Stops and joins the workers. Must not be called during a pass.
    ~worker_team();
    worker_team(const worker_team&) = delete;
    worker_team& operator=(const worker_team&) = delete;

    /// Members, the caller included (1 ... threads): the range of the member
    /// numbers a body may see.
    int size() const noexcept { return size_; }

    /// Runs body(first, last, member) over [0, n_items) in chunks of `chunk`
    /// items (the last may be shorter; chunk 0 counts as 1; a chunk is
    /// enlarged when the pass would otherwise have more than max_chunks).
    /// Every item is in exactly one call; calls of one pass may run in any
    /// order and at once; member is 0 ... size() - 1. Returns when every call
    /// has returned, with their writes visible to the caller.
    template <class Body>
    void run_pass(std::size_t n_items, std::size_t chunk, Body&& body)
    {
        run_erased(n_items, chunk, &call_body<std::remove_reference_t<Body>>, &body, nullptr, nullptr);
    }

    /// As above, and stop() (on the calling thread only) after each chunk
    /// member 0 runs and at least every stop_poll while it waits. Once stop()
    /// returns true, the chunks no member has claimed yet are skipped, the
    /// claimed ones finish, and the call returns false (whether or not any
    /// chunk was left); else true. With one member, stop() is called after
    /// every chunk.
    template <class Body, class Stop>
    bool run_pass(std::size_t n_items, std::size_t chunk, Body&& body, Stop&& stop)
    {
        return run_erased(n_items, chunk, &call_body<std::remove_reference_t<Body>>, &body,
                          &call_stop<std::remove_reference_t<Stop>>, &stop);
    }

    /// Most chunks of one pass: the counter keeps the pass number (modulo
    /// 2^40, so a worker would have to sleep through 10^12 passes to mistake
    /// one for another) beside the chunk index in one 64-bit word.
    static constexpr std::uint32_t max_chunks = (1u << 24) - 1;

private:
    using body_fn = void (*)(void* body, std::size_t first, std::size_t last, int member);
    using stop_fn = bool (*)(void* stop);

    template <class Body>
    static void call_body(void* body, std::size_t first, std::size_t last, int member)
    {
        (*static_cast<Body*>(body))(first, last, member);
    }
    template <class Stop>
    static bool call_stop(void* stop)
    {
        return static_cast<bool>((*static_cast<Stop*>(stop))());
    }

    /// What one pass runs: a member's own copy of the published descriptor.
    struct pass {
        std::uint64_t number = 0;  ///< pass number modulo 2^40
        body_fn body = nullptr;
        void* body_state = nullptr;
        std::size_t n_items = 0;
        std::size_t chunk = 1;
        std::uint32_t n_chunks = 0;
    };

    /// The body of run_pass for one type-erased body and stop test.
    bool run_erased(std::size_t n_items, std::size_t chunk, body_fn body, void* body_state, stop_fn stop,
                    void* stop_state);
    /// Member 0 makes `p` the current pass and wakes sleeping workers.
    void publish(const pass& p);
    /// A worker's consistent copy of the current descriptor; its sequence
    /// number goes to `sequence`.
    pass read_published(std::uint64_t& sequence) const noexcept;
    /// Claims the next chunk of pass `p`; false when the pass has none left or
    /// is no longer the current one.
    bool claim(const pass& p, std::uint32_t& index) noexcept;
    /// Counts `n` chunks of `p` done; wakes member 0 when that was the last.
    void finish(const pass& p, std::uint32_t n);
    /// Skips every unclaimed chunk of `p` (member 0 only).
    void cancel(const pass& p);
    /// Member 0 waits until every chunk of `p` is done, calling stop (when
    /// given) at least every stop_poll; returns false when stop said so.
    bool wait_done(const pass& p, stop_fn stop, void* stop_state);
    /// The loop of worker `member`: wait for a pass, work it, repeat.
    void work(int member);

    std::chrono::nanoseconds spin_;
    // The mutex and condition variables serve only members that block: a
    // pass is published and its chunks counted through the atomics below, so
    // members that are awake never contend for the lock.
    std::mutex mutex_;
    std::condition_variable pass_ready_;       ///< a new pass or the end of the team
    std::condition_variable pass_done_;        ///< the last chunk of a pass finished
    std::atomic<int> sleeping_{0};             ///< workers blocked (or about to block) on pass_ready_
    std::atomic<bool> caller_waiting_{false};  ///< member 0 blocked (or about to) on pass_done_
    std::atomic<bool> quit_{false};
    /// The current pass's descriptor under a sequence counter: odd while
    /// member 0 rewrites it, even and new once a pass is published. A reader
    /// keeps a copy only when the counter was even and unchanged around it.
    std::atomic<std::uint64_t> sequence_{0};
    std::atomic<std::uint64_t> number_{0};
    std::atomic<body_fn> body_{nullptr};
    std::atomic<void*> body_state_{nullptr};
    std::atomic<std::size_t> n_items_{0};
    std::atomic<std::size_t> chunk_{1};
    std::atomic<std::uint32_t> n_chunks_{0};
    /// (pass number << 24) | next unclaimed chunk index.
    std::atomic<std::uint64_t> next_{0};
    /// Chunks of the current pass that have run (or were skipped).
    std::atomic<std::uint32_t> done_{0};
    std::uint64_t last_number_ = 0;   ///< member 0's count of passes
    int size_;                        ///< members, the caller included
    std::vector<pthread_t> handles_;  ///< of members 1 ... size_ - 1
    /// What a new thread needs to know: its team and its member number.
    struct start {
        worker_team* team;
        int member;
    };
    std::vector<start> starts_;  ///< each member's start arguments
    /// Per member 1 ... size_ - 1 whether its thread was started; written by
    /// the member that starts it, read by the destructor after joining that one.
    std::vector<std::uint8_t> started_;
    /// Thread entry of every worker: starts its children, then works.
    static void* entry(void* start);
};

/// Lets the members of a team come up before they settle to work. A new
/// thread is queued on the processor of the thread that created it and waits
/// there until that one blocks or the scheduler moves it: measured here, a
/// member whose creator went straight on computing first ran 2 to 7 ms later
/// (15 members took 5.7 ms for 8 ms of work), against 50 to 250 us when each
/// member blocks for a moment at its first chunk (2.4 ms). So each member,
/// before its first chunk, counts itself up and, unless every member is up,
/// blocks until one more has come up or `wait` has passed: its own queued
/// children run meanwhile, and it wakes where a processor is free. A blocking
/// wait of bounded length, once per member and call; which member computes
/// which chunk does not change any value.
class start_handshake {
public:
    /// Longest time a member's first chunk waits for the next member to come up.
    static constexpr std::chrono::microseconds wait{100};

    /// For a team of `members` (the caller's thread allocates the flags).
    explicit start_handshake(int members) : members_(members), waiting_(static_cast<std::size_t>(members), 1) {}

    /// To be called by `member` before each chunk it runs (a team of one
    /// member never waits).
    void before_chunk(int member);

private:
    const int members_;
    std::vector<std::uint8_t> waiting_;  ///< per member: its first chunk is still to come
    std::mutex mutex_;
    std::condition_variable up_changed_;
    int up_ = 0;  ///< members that reached their first chunk
};
