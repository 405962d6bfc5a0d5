// Work shared among threads, as both models spread a picture over the
// processor's cores: numbered tasks handed out in turn to a few threads, the
// calling one among them.
#pragma once

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <exception>
#include <mutex>
#include <system_error>
#include <thread>
#include <vector>

// The most threads a picture is made with unless told otherwise.
inline constexpr int32_t kMaxDefaultWorkers = 8;

// The processor's cores, 1 to kMaxDefaultWorkers.
[[nodiscard]] inline int32_t DefaultWorkers() {
    return static_cast<int32_t>(
        std::clamp<unsigned>(std::thread::hardware_concurrency(), 1, kMaxDefaultWorkers));
}

// Runs task(worker, index) for every index in [0, count) on up to `workers`
// threads, the calling one (worker 0) included: each thread takes the next
// index in turn, so a task's result must not depend on which worker runs it,
// beyond state that worker owns. A task returning false stops its thread. A
// thread the system will not give leaves its indices to the others. The
// first exception a task raises stops the handing out of indices and is
// raised again here once every thread has ended.
template <typename Task> void RunInTurn(int32_t count, int32_t workers, Task&& task) {
    std::atomic<int32_t> next{0};
    std::mutex lock;
    std::exception_ptr failure;
    auto work = [&](int32_t worker) {
        try {
            for (int32_t i = next++; i < count; i = next++)
                if (!task(worker, i))
                    return;
        } catch (...) {
            const std::lock_guard hold(lock);
            if (!failure)
                failure = std::current_exception();
            next = count;
        }
    };
    std::vector<std::thread> threads;
    for (int32_t worker = 1; worker < std::min(workers, count); ++worker) {
        try {
            threads.emplace_back(work, worker);
        } catch (const std::system_error&) {
            break;
        }
    }
    work(0);
    for (std::thread& thread : threads)
        thread.join();
    if (failure)
        std::rethrow_exception(failure);
}
