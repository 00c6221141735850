// The thread policy (affinity mask, cgroup CPU quota, OMP_NUM_THREADS) and the per-call
// worker team with epoch-tagged dynamic chunks and bounded-spin waits.
#include "common/threads/threads.h"

#include <pthread.h>
#include <sched.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>

namespace {

constexpr unsigned index_bits = 24;
constexpr std::uint64_t index_mask = (std::uint64_t{1} << index_bits) - 1;
constexpr std::uint64_t number_mask = (std::uint64_t{1} << (64 - index_bits)) - 1;

/// One pause of a spin loop: tells the core (and a sibling hyperthread) that
/// this is a wait, without giving up the time slice.
inline void spin_pause() noexcept
{
#if defined(__x86_64__) || defined(__i386__)
    __builtin_ia32_pause();
#elif defined(__aarch64__)
    asm volatile("yield");
#endif
}

/// Spins until done() holds or `limit` has passed; whether done() held.
template <class Done>
bool spin_until(std::chrono::nanoseconds limit, Done done)
{
    if (done()) return true;
    if (limit.count() <= 0) return false;
    const auto deadline = std::chrono::steady_clock::now() + limit;
    for (;;) {
        // Reading the clock costs more than a pause; look at it now and then.
        for (int k = 0; k < 32; ++k) {
            spin_pause();
            if (done()) return true;
        }
        if (std::chrono::steady_clock::now() >= deadline) return done();
    }
}

/// CPUs in the calling thread's affinity mask; 0 when the system will not say.
int affinity_cpus()
{
    // Machines with more CPUs than a cpu_set_t holds make the fixed-size call
    // fail with EINVAL; grow the set until it fits.
    for (int n_cpus = CPU_SETSIZE; n_cpus <= (1 << 20); n_cpus *= 2) {
        cpu_set_t* set = CPU_ALLOC(n_cpus);
        if (!set) return 0;
        const std::size_t bytes = CPU_ALLOC_SIZE(n_cpus);
        CPU_ZERO_S(bytes, set);
        const int rc = sched_getaffinity(0, bytes, set);
        const int count = rc == 0 ? CPU_COUNT_S(bytes, set) : 0;
        CPU_FREE(set);
        if (rc == 0) return count;
        if (errno != EINVAL) return 0;
    }
    return 0;
}

/// Whole CPUs (rounded up) of `quota` per `period`; 0 when unlimited.
int cpus_of_quota(long long quota, long long period)
{
    if (quota <= 0 || period <= 0) return 0;
    return static_cast<int>(std::min<long long>((quota - 1) / period + 1, INT_MAX));
}

/// The bandwidth limit set in one cgroup folder; 0 when none.
int limit_in(const std::string& dir, bool v2)
{
    if (v2) {
        std::ifstream f(dir + "/cpu.max");
        std::string quota;
        long long period = 0;
        if (!(f >> quota >> period) || quota == "max") return 0;
        return cpus_of_quota(std::atoll(quota.c_str()), period);
    }
    std::ifstream q(dir + "/cpu.cfs_quota_us"), p(dir + "/cpu.cfs_period_us");
    long long quota = 0, period = 0;
    if (!(q >> quota) || !(p >> period)) return 0;
    return cpus_of_quota(quota, period);
}

/// A mounted cgroup hierarchy that may hold CPU limits.
struct cgroup_mount {
    std::string root;   ///< the hierarchy's folder that is mounted
    std::string point;  ///< where it is mounted
    bool v2 = false;
};

/// Whether the comma-separated `list` names `item`.
bool lists(const std::string& list, const std::string& item)
{
    std::stringstream in(list);
    for (std::string entry; std::getline(in, entry, ',');)
        if (entry == item) return true;
    return false;
}

/// The cgroup v2 hierarchies and the v1 hierarchy of the cpu controller,
/// from a mountinfo file ("id parent dev root point options ... - type
/// source super-options").
std::vector<cgroup_mount> cpu_mounts(const std::string& mountinfo)
{
    std::vector<cgroup_mount> mounts;
    std::ifstream f(mountinfo);
    for (std::string line; std::getline(f, line);) {
        std::stringstream in(line);
        std::vector<std::string> fields;
        for (std::string field; in >> field;) fields.push_back(field);
        const auto dash = std::find(fields.begin(), fields.end(), "-");
        if (fields.size() < 5 || dash == fields.end() || fields.end() - dash < 4) continue;
        const std::string& type = dash[1];
        if (type == "cgroup2")
            mounts.push_back({fields[3], fields[4], true});
        else if (type == "cgroup" && lists(dash[3], "cpu"))
            mounts.push_back({fields[3], fields[4], false});
    }
    return mounts;
}

}  // namespace

int cgroup_cpu_cap(const char* proc_root)
{
    const std::string proc = proc_root ? proc_root : "/proc";
    // This process's cgroup in each hierarchy: "id:controllers:path", where
    // v2 has id 0 and no controllers.
    std::string v2_path, v1_path;
    std::ifstream f(proc + "/self/cgroup");
    for (std::string line; std::getline(f, line);) {
        const auto first = line.find(':');
        const auto second = first == std::string::npos ? first : line.find(':', first + 1);
        if (second == std::string::npos) continue;
        const std::string controllers = line.substr(first + 1, second - first - 1);
        const std::string path = line.substr(second + 1);
        if (line.compare(0, first, "0") == 0 && controllers.empty())
            v2_path = path;
        else if (lists(controllers, "cpu"))
            v1_path = path;
    }
    int cap = 0;
    for (const cgroup_mount& m : cpu_mounts(proc + "/self/mountinfo")) {
        std::string path = m.v2 ? v2_path : v1_path;
        if (path.empty()) continue;
        // A mount of a sub-folder (as in a container) shows the path below it.
        if (m.root != "/") {
            if (path.compare(0, m.root.size(), m.root) != 0) continue;
            path = path.substr(m.root.size());
        }
        // The tightest limit from the process's folder up to the mount point.
        for (;;) {
            const int limit = limit_in(m.point + path, m.v2);
            if (limit > 0) cap = cap > 0 ? std::min(cap, limit) : limit;
            if (path.empty() || path == "/") break;
            const auto slash = path.find_last_of('/');
            path = slash == std::string::npos ? std::string() : path.substr(0, slash);
        }
    }
    return cap;
}

int thread_cap_from_env(const char* value)
{
    if (!value) return 0;
    const char* p = value;
    while (*p == ' ' || *p == '\t') ++p;
    if (!std::isdigit(static_cast<unsigned char>(*p))) return 0;
    long long n = 0;
    for (; std::isdigit(static_cast<unsigned char>(*p)); ++p) n = std::min<long long>(n * 10 + (*p - '0'), INT_MAX);
    while (*p == ' ' || *p == '\t') ++p;
    if (*p != '\0' && *p != ',') return 0;
    return static_cast<int>(n);
}

namespace {

/// cgroup_cpu_cap() of this process, read again at most once a second:
/// reading the files costs about 100 us, more than a short call's decoding.
/// Two relaxed atomics with no destructor, so nothing needs tearing down when
/// a module is unloaded; a call that races a refresh sees either value.
int recent_cgroup_cpu_cap()
{
    static std::atomic<std::int64_t> read_at{-1};  // never
    static std::atomic<int> cap{0};
    const std::int64_t now =
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
            .count();
    const std::int64_t last = read_at.load(std::memory_order_relaxed);
    if (last < 0 || now - last >= 1000) {
        cap.store(cgroup_cpu_cap(), std::memory_order_relaxed);
        read_at.store(now, std::memory_order_relaxed);
    }
    return cap.load(std::memory_order_relaxed);
}

}  // namespace

int available_threads()
{
    int n = affinity_cpus();
    if (n < 1) {
        const unsigned hw = std::thread::hardware_concurrency();
        n = hw > 0 ? static_cast<int>(std::min<unsigned>(hw, INT_MAX)) : 1;
    }
    const int quota = recent_cgroup_cpu_cap();
    if (quota > 0) n = std::min(n, quota);
    const int cap = thread_cap_from_env(std::getenv("OMP_NUM_THREADS"));
    if (cap > 0) n = std::min(n, cap);
    return std::max(n, 1);
}

namespace {

/// Stack of a worker. The bodies run loops over heap workspaces and need
/// little; a small fixed size keeps a call's stacks within the C library's
/// cache of stacks, so a team of a later call maps no memory and its join
/// unmaps none (with the default 8 MB stacks, joining 14 threads took 112 us
/// here against 21 us).
constexpr std::size_t worker_stack_bytes = std::size_t{2} << 20;

/// Starts a thread running entry(arg) with the worker stack; false when the
/// system refuses.
bool start_thread(pthread_t& handle, void* (*entry)(void*), void* arg)
{
    pthread_attr_t attr;
    if (pthread_attr_init(&attr) != 0) return false;
    pthread_attr_setstacksize(&attr, std::max<std::size_t>(worker_stack_bytes, PTHREAD_STACK_MIN));
    const bool ok = pthread_create(&handle, &attr, entry, arg) == 0;
    pthread_attr_destroy(&attr);
    return ok;
}

}  // namespace

void* worker_team::entry(void* arg)
{
    const start* s = static_cast<const start*>(arg);
    worker_team* team = s->team;
    const int member = s->member;
    // Members start in a binary tree (member m starts 2m and 2m + 1), so the
    // caller starts one thread and goes on with its passes, and the last
    // member is up after about log2(size) thread starts instead of size - 1.
    for (int child = 2 * member; child <= 2 * member + 1 && child < team->size_; ++child) {
        if (team->quit_.load(std::memory_order_acquire)) break;
        const auto k = static_cast<std::size_t>(child - 1);
        team->starts_[k] = start{team, child};
        // A member not started only means fewer hands; every chunk still runs.
        if (start_thread(team->handles_[k], &worker_team::entry, &team->starts_[k])) team->started_[k] = 1;
    }
    team->work(member);
    return nullptr;
}

worker_team::worker_team(int threads, std::chrono::nanoseconds spin) : spin_(spin), size_(std::max(threads, 1))
{
    if (size_ == 1) return;
    const auto n = static_cast<std::size_t>(size_ - 1);
    handles_.resize(n);
    starts_.resize(n);
    started_.assign(n, 0);
    starts_[0] = start{this, 1};
    if (start_thread(handles_[0], &worker_team::entry, &starts_[0]))
        started_[0] = 1;
    else
        size_ = 1;
}

worker_team::~worker_team()
{
    if (size_ == 1) return;
    quit_.store(true, std::memory_order_seq_cst);
    {
        // Under the lock, a worker is either blocked (and woken here) or will
        // see quit_ before it blocks.
        std::lock_guard<std::mutex> lock(mutex_);
    }
    pass_ready_.notify_all();
    // In member order: member m's parent (m / 2) is joined before m, so its
    // writes of m's handle and start flag are visible here.
    for (std::size_t k = 0; k < handles_.size(); ++k)
        if (started_[k]) pthread_join(handles_[k], nullptr);
}

void worker_team::publish(const pass& p)
{
    const std::uint64_t s = sequence_.load(std::memory_order_relaxed);
    sequence_.store(s + 1, std::memory_order_relaxed);
    // Release stores keep the odd count ahead of every field: a reader that
    // sees any new field also sees the count changed.
    number_.store(p.number, std::memory_order_release);
    body_.store(p.body, std::memory_order_release);
    body_state_.store(p.body_state, std::memory_order_release);
    n_items_.store(p.n_items, std::memory_order_release);
    chunk_.store(p.chunk, std::memory_order_release);
    n_chunks_.store(p.n_chunks, std::memory_order_release);
    // No member of an earlier pass touches the count: every chunk of that
    // pass was claimed and counted before it ended.
    done_.store(0, std::memory_order_relaxed);
    next_.store(p.number << index_bits, std::memory_order_release);
    // Sequentially consistent with the workers' count of sleepers: either a
    // worker about to block sees the new sequence, or this sees it counted.
    sequence_.store(s + 2, std::memory_order_seq_cst);
    if (sleeping_.load(std::memory_order_seq_cst) > 0) {
        {
            std::lock_guard<std::mutex> lock(mutex_);
        }
        pass_ready_.notify_all();
    }
}

worker_team::pass worker_team::read_published(std::uint64_t& sequence) const noexcept
{
    for (;;) {
        const std::uint64_t before = sequence_.load(std::memory_order_acquire);
        if (before & 1) {
            // Member 0 is between two stores of a few words; let it finish.
            std::this_thread::yield();
            continue;
        }
        pass p;
        // Acquire loads keep the second look at the count after every field.
        p.number = number_.load(std::memory_order_acquire);
        p.body = body_.load(std::memory_order_acquire);
        p.body_state = body_state_.load(std::memory_order_acquire);
        p.n_items = n_items_.load(std::memory_order_acquire);
        p.chunk = chunk_.load(std::memory_order_acquire);
        p.n_chunks = n_chunks_.load(std::memory_order_acquire);
        if (sequence_.load(std::memory_order_relaxed) == before) {
            sequence = before;
            return p;
        }
    }
}

bool worker_team::claim(const pass& p, std::uint32_t& index) noexcept
{
    std::uint64_t v = next_.load(std::memory_order_acquire);
    for (;;) {
        if ((v >> index_bits) != p.number) return false;
        const auto i = static_cast<std::uint32_t>(v & index_mask);
        if (i >= p.n_chunks) return false;
        if (next_.compare_exchange_weak(v, v + 1, std::memory_order_acq_rel, std::memory_order_acquire)) {
            index = i;
            return true;
        }
    }
}

void worker_team::finish(const pass& p, std::uint32_t n)
{
    // The chunk's writes are released to member 0 by this count. The pass
    // cannot end (and its descriptor be replaced) before this member's own
    // count is in.
    if (done_.fetch_add(n, std::memory_order_seq_cst) + n == p.n_chunks &&
        caller_waiting_.load(std::memory_order_seq_cst)) {
        // Member 0 set caller_waiting_ under the lock before its last look at
        // the count, so taking the lock here means the wake-up is not lost.
        {
            std::lock_guard<std::mutex> lock(mutex_);
        }
        pass_done_.notify_one();
    }
}

void worker_team::cancel(const pass& p)
{
    std::uint64_t v = next_.load(std::memory_order_acquire);
    const std::uint64_t exhausted = (p.number << index_bits) | p.n_chunks;
    for (;;) {
        const auto i = static_cast<std::uint32_t>(v & index_mask);
        if (i >= p.n_chunks) return;
        if (next_.compare_exchange_weak(v, exhausted, std::memory_order_acq_rel, std::memory_order_acquire)) {
            finish(p, p.n_chunks - i);
            return;
        }
    }
}

bool worker_team::wait_done(const pass& p, stop_fn stop, void* stop_state)
{
    const auto complete = [&] { return done_.load(std::memory_order_seq_cst) == p.n_chunks; };
    if (spin_until(spin_, complete)) return true;
    bool stopped = false;
    std::unique_lock<std::mutex> lock(mutex_);
    caller_waiting_.store(true, std::memory_order_seq_cst);
    while (!complete()) {
        if (!stop || stopped) {
            pass_done_.wait(lock, complete);
            break;
        }
        if (pass_done_.wait_for(lock, stop_poll, complete)) break;
        lock.unlock();
        try {
            stopped = stop(stop_state);
        } catch (...) {
            cancel(p);
            lock.lock();
            pass_done_.wait(lock, complete);
            caller_waiting_.store(false, std::memory_order_relaxed);
            throw;
        }
        if (stopped) cancel(p);
        lock.lock();
    }
    caller_waiting_.store(false, std::memory_order_relaxed);
    return !stopped;
}

bool worker_team::run_erased(std::size_t n_items, std::size_t chunk, body_fn body, void* body_state, stop_fn stop,
                             void* stop_state)
{
    if (n_items == 0) return true;
    chunk = std::max<std::size_t>(chunk, 1);
    if ((n_items - 1) / chunk + 1 > max_chunks) chunk = (n_items - 1) / max_chunks + 1;
    const auto n_chunks = static_cast<std::uint32_t>((n_items - 1) / chunk + 1);

    if (size_ == 1) {
        for (std::uint32_t i = 0; i < n_chunks; ++i) {
            const std::size_t first = static_cast<std::size_t>(i) * chunk;
            body(body_state, first, std::min(n_items, first + chunk), 0);
            if (stop && stop(stop_state)) return false;
        }
        return true;
    }

    pass p;
    last_number_ = (last_number_ + 1) & number_mask;
    p.number = last_number_;
    p.body = body;
    p.body_state = body_state;
    p.n_items = n_items;
    p.chunk = chunk;
    p.n_chunks = n_chunks;
    publish(p);

    // Whatever stops member 0 early (the stop test, or an exception from the
    // body or the test), the pass must end before the body's state goes away:
    // skip the unclaimed chunks and wait for the claimed ones.
    const auto abandon = [&] {
        cancel(p);
        wait_done(p, nullptr, nullptr);
    };
    std::uint32_t index = 0;
    while (claim(p, index)) {
        const std::size_t first = static_cast<std::size_t>(index) * chunk;
        try {
            body(body_state, first, std::min(n_items, first + chunk), 0);
        } catch (...) {
            finish(p, 1);
            abandon();
            throw;
        }
        finish(p, 1);
        bool stopping = false;
        try {
            stopping = stop && stop(stop_state);
        } catch (...) {
            abandon();
            throw;
        }
        if (stopping) {
            abandon();
            return false;
        }
    }
    return wait_done(p, stop, stop_state);
}

void worker_team::work(int member)
{
    std::uint64_t seen = 0;
    const auto news = [&] {
        return quit_.load(std::memory_order_seq_cst) || sequence_.load(std::memory_order_seq_cst) != seen;
    };
    for (;;) {
        if (!spin_until(spin_, news)) {
            std::unique_lock<std::mutex> lock(mutex_);
            sleeping_.fetch_add(1, std::memory_order_seq_cst);
            pass_ready_.wait(lock, news);
            sleeping_.fetch_sub(1, std::memory_order_relaxed);
        }
        if (quit_.load(std::memory_order_acquire)) return;
        std::uint64_t sequence = 0;
        const pass p = read_published(sequence);
        seen = sequence;
        std::uint32_t index = 0;
        while (claim(p, index)) {
            const std::size_t first = static_cast<std::size_t>(index) * p.chunk;
            p.body(p.body_state, first, std::min(p.n_items, first + p.chunk), member);
            finish(p, 1);
        }
    }
}

void start_handshake::before_chunk(int member)
{
    // Each member reads and writes only its own flag.
    std::uint8_t& first = waiting_[static_cast<std::size_t>(member)];
    if (!first) return;
    first = 0;
    if (members_ < 2) return;
    std::unique_lock<std::mutex> lock(mutex_);
    const int mine = ++up_;
    up_changed_.notify_all();
    if (mine < members_) up_changed_.wait_for(lock, wait, [&] { return up_ > mine; });
}
