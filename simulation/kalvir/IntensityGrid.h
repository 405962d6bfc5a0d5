// The light accumulated by a synthesis: W columns of H signed 32-bit values,
// addressed [x][y] with x the column (0 at the left) and y the row (0 at the
// top). Each column is a separate array, so a column is contiguous in memory.
#pragma once

#include "LightTarget.h"

#include <cstdint>

class IntensityGrid : public LightTarget {
public:
    // Returns a zeroed array of `rows` values made with new[], or nullptr when
    // memory runs out. Allocate takes another one only in tests.
    using ColumnSource = int32_t* (*)(int32_t rows);
    static int32_t* ZeroedColumn(int32_t rows) noexcept;

    IntensityGrid() = default;
    ~IntensityGrid() override { Release(); }
    IntensityGrid(const IntensityGrid&) = delete;
    IntensityGrid& operator=(const IntensityGrid&) = delete;
    IntensityGrid(IntensityGrid&& other) noexcept;
    IntensityGrid& operator=(IntensityGrid&& other) noexcept;

    // Makes the column array and every column, all values 0, replacing what
    // the grid held. When memory runs out it releases everything it had made
    // and returns false; a failed column (not the column array) first writes
    // "Alloc Error  !!" and a line end to standard output. Negative sizes fail
    // without a message. Callers raise EOutOfMemory on false.
    [[nodiscard]] bool Allocate(int32_t columns, int32_t rows, ColumnSource source = &ZeroedColumn);

    // Releases every column, then the column array; the grid is then 0 x 0.
    void Release() noexcept;

    // For every value v: v < low makes it low, then v >= high makes it high.
    void Clamp(int32_t low, int32_t high);

    [[nodiscard]] int32_t Columns() const override { return columns_; }
    [[nodiscard]] int32_t Rows() const override { return rows_; }
    [[nodiscard]] bool Transposed() const override { return false; }
    // Saturates at INT32_MAX.
    void Add(int32_t column, int32_t first, const int32_t* light, int32_t count) override;
    [[nodiscard]] int32_t* Column(int32_t x) { return data_[x]; }
    [[nodiscard]] const int32_t* Column(int32_t x) const { return data_[x]; }
    [[nodiscard]] int32_t At(int32_t x, int32_t y) const { return data_[x][y]; }

private:
    int32_t** data_ = nullptr;
    int32_t columns_ = 0;
    int32_t rows_ = 0;
};
