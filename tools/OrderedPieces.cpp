#include "OrderedPieces.h"

#include <utility>

OrderedPieces::OrderedPieces(int32_t count, int32_t ahead) : count_(count), ahead_(ahead) {}

std::vector<uint8_t> OrderedPieces::Spare() {
    const std::lock_guard hold(lock_);
    if (spares_.empty())
        return {};
    std::vector<uint8_t> spare = std::move(spares_.back());
    spares_.pop_back();
    return spare;
}

void OrderedPieces::Put(int32_t index, std::vector<uint8_t> bytes) {
    std::unique_lock hold(lock_);
    changed_.wait(hold, [&] { return cancelled_ || index < next_ + ahead_; });
    if (cancelled_)
        throw Cancelled();
    ready_.emplace(index, std::move(bytes));
    changed_.notify_all();
}

void OrderedPieces::Fail(std::exception_ptr failure) {
    const std::lock_guard hold(lock_);
    if (!failure_)
        failure_ = std::move(failure);
    changed_.notify_all();
}

std::span<const uint8_t> OrderedPieces::Take() {
    std::unique_lock hold(lock_);
    if (next_ == count_)
        return {};
    changed_.wait(hold, [&] { return failure_ || ready_.contains(next_); });
    if (failure_)
        std::rethrow_exception(failure_);
    auto piece = ready_.extract(next_++);
    if (current_.capacity() > 0)
        spares_.push_back(std::move(current_));
    current_ = std::move(piece.mapped());
    changed_.notify_all();
    return current_;
}

void OrderedPieces::Cancel() {
    const std::lock_guard hold(lock_);
    cancelled_ = true;
    changed_.notify_all();
}
