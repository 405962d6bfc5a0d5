#include "IntensityGrid.h"

#include <cstdio>
#include <cstring>
#include <new>
#include <utility>

namespace {

int32_t SaturatingSum(int32_t a, int32_t b) {
    const uint32_t sum = static_cast<uint32_t>(a) + static_cast<uint32_t>(b);
    return sum > INT32_MAX ? INT32_MAX : static_cast<int32_t>(sum);
}

} // namespace

int32_t* IntensityGrid::ZeroedColumn(int32_t rows) noexcept {
    return new (std::nothrow) int32_t[static_cast<size_t>(rows)]();
}

IntensityGrid::IntensityGrid(IntensityGrid&& other) noexcept
    : data_(std::exchange(other.data_, nullptr)), columns_(std::exchange(other.columns_, 0)),
      rows_(std::exchange(other.rows_, 0)) {}

IntensityGrid& IntensityGrid::operator=(IntensityGrid&& other) noexcept {
    if (this != &other) {
        Release();
        data_ = std::exchange(other.data_, nullptr);
        columns_ = std::exchange(other.columns_, 0);
        rows_ = std::exchange(other.rows_, 0);
    }
    return *this;
}

bool IntensityGrid::Allocate(int32_t columns, int32_t rows, ColumnSource source) {
    Release();
    if (columns < 0 || rows < 0)
        return false;
    data_ = new (std::nothrow) int32_t*[static_cast<size_t>(columns)]();
    if (data_ == nullptr)
        return false;
    columns_ = columns;
    rows_ = rows;
    for (int32_t x = 0; x < columns; ++x) {
        data_[x] = source(rows);
        if (data_[x] == nullptr) {
            std::fputs("Alloc Error  !!\n", stdout);
            std::fflush(stdout);
            Release();
            return false;
        }
    }
    return true;
}

void IntensityGrid::Release() noexcept {
    if (data_ == nullptr)
        return;
    for (int32_t x = 0; x < columns_; ++x)
        delete[] data_[x];
    delete[] data_;
    data_ = nullptr;
    columns_ = 0;
    rows_ = 0;
}

void IntensityGrid::Clamp(int32_t low, int32_t high) {
    for (int32_t x = 0; x < columns_; ++x) {
        int32_t* column = data_[x];
        for (int32_t y = 0; y < rows_; ++y) {
            int32_t v = column[y];
            if (v < low)
                v = low;
            if (v >= high)
                v = high;
            column[y] = v;
        }
    }
}

// dst[i] := min(dst[i] + src[i], INT32_MAX) for non-negative values, eight at
// a time: a sum past INT32_MAX has bit 31 set, which turns into an all-ones
// mask, then the top bit is cleared.
void IntensityGrid::Add(int32_t column, int32_t first, const int32_t* light, int32_t count) {
    using Lanes = uint32_t __attribute__((vector_size(32)));
    int32_t* dst = data_[column] + first;
    int32_t i = 0;
    for (; i + 8 <= count; i += 8) {
        Lanes a;
        Lanes b;
        std::memcpy(&a, dst + i, sizeof a);
        std::memcpy(&b, light + i, sizeof b);
        Lanes sum = a + b;
        sum = (sum | (Lanes{} - (sum >> 31))) & 0x7FFFFFFFu;
        std::memcpy(dst + i, &sum, sizeof sum);
    }
    for (; i < count; ++i)
        dst[i] = SaturatingSum(dst[i], light[i]);
}
