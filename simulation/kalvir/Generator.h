// The pseudo-random generator that places the stars: a 32-bit linear
// congruential generator whose draws are 15-bit numbers. The program keeps one
// instance for the whole process, seeded with 1 at start; the same sequence of
// commands after a start therefore yields the same star fields.
#pragma once

#include <cstdint>

class Generator {
public:
    // state := value, then one draw whose result is dropped.
    void Seed(uint32_t value);

    // Advances the state and returns bits 16 to 30 of the new state: 0..32767.
    int32_t Draw() {
        state_ = state_ * 22695477u + 1u;
        return static_cast<int32_t>((state_ >> 16) & 0x7FFFu);
    }

    // The whole state, to put the generator back after a cancelled synthesis.
    [[nodiscard]] uint32_t State() const { return state_; }
    void Restore(uint32_t state) { state_ = state; }

private:
    uint32_t state_ = 0;
};

// A generator seeded with `value`.
[[nodiscard]] inline Generator SeededGenerator(uint32_t value) {
    Generator generator;
    generator.Seed(value);
    return generator;
}
