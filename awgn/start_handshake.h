// The start of a team's members spread over the processors: each member
// blocks for a moment before its first chunk until the next one is up.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <vector>

namespace awgn {

/// Longest time a member's first chunk waits for the next member to come up
/// (see start_handshake).
constexpr std::chrono::microseconds start_wait{100};

/// Lets the members of a team come up before they settle to work. A new
/// thread is queued on the processor of the thread that created it and waits
/// there until that one blocks or the scheduler moves it: measured here, a
/// member whose creator went straight on computing first ran 2 to 7 ms later
/// (15 members took 5.7 ms for 8 ms of work), against 50 to 250 us when each
/// member blocks for a moment at its first chunk (2.4 ms). So each member,
/// before its first chunk, counts itself up and, unless every member is up,
/// blocks until one more has come up or start_wait has passed: its own queued
/// children run meanwhile, and it wakes where a processor is free. A blocking
/// wait of bounded length, once per member and call; which member computes
/// which chunk does not change any value.
class start_handshake {
public:
    explicit start_handshake(int members) : members_(members), waiting_(static_cast<std::size_t>(members), 1) {}

    /// To be called by `member` before each chunk it runs.
    void before_chunk(int member)
    {
        // Each member reads and writes only its own flag.
        std::uint8_t& first = waiting_[static_cast<std::size_t>(member)];
        if (!first) return;
        first = 0;
        std::unique_lock<std::mutex> lock(mutex_);
        const int mine = ++up_;
        up_changed_.notify_all();
        if (mine < members_) up_changed_.wait_for(lock, start_wait, [&] { return up_ > mine; });
    }

private:
    const int members_;
    std::vector<std::uint8_t> waiting_;  ///< per member: its first chunk is still to come
    std::mutex mutex_;
    std::condition_variable up_changed_;
    int up_ = 0;  ///< members that reached their first chunk
};

}  // namespace awgn
