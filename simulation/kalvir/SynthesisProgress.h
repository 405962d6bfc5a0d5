// Progress and cancellation of a synthesis, shared between the thread that
// synthesises and the thread that shows a progress dialog. Work is counted in
// units of about one pixel addition.
#pragma once

#include <algorithm>
#include <atomic>
#include <cstdint>

class SynthesisProgress {
public:
    // Any thread. The synthesis notices within a few milliseconds.
    void RequestCancel() noexcept { cancel_.store(true, std::memory_order_relaxed); }
    [[nodiscard]] bool CancelRequested() const noexcept {
        return cancel_.load(std::memory_order_relaxed);
    }

    // Any thread: the share of the work done, 0 to 1 (0 before the total is set).
    [[nodiscard]] double Fraction() const noexcept {
        const auto total = total_.load(std::memory_order_relaxed);
        const auto done = done_.load(std::memory_order_relaxed);
        if (total <= 0)
            return total < 0 ? 0.0 : 1.0;
        return std::min(1.0, static_cast<double>(done) / static_cast<double>(total));
    }

    // The synthesis side: the (re)estimated total and the work just done.
    void SetTotal(int64_t units) noexcept { total_.store(units, std::memory_order_relaxed); }
    void Add(int64_t units) noexcept { done_.fetch_add(units, std::memory_order_relaxed); }

private:
    std::atomic<bool> cancel_{false};
    std::atomic<int64_t> done_{0};
    std::atomic<int64_t> total_{-1}; // not yet known
};
