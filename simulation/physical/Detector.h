// The camera's chip and read-out: the one object a physical frame is passed
// through on its way from the charge the sky and the stars leave in each
// pixel to what the camera gives, expected electrons or counts of the
// converter. It holds the whole chain, in order: the background charge (sky
// and dark current) with the photon noise of all charge, the full well, read
// noise, the output stage's top, gain, bias and the 16-bit converter. What
// the chip adds to a frame belongs here and nowhere else: the camera's own
// signatures (CameraChip.h: bias pattern, dark map, response) and the charge
// of cosmic rays enter the chain here.
#pragma once

#include "Bleeding.h"
#include "CameraChip.h"
#include "CosmicRays.h"
#include "PhysicalCamera.h"
#include "PhysicalRandom.h"

#include "simulation/shared/FrameBand.h"

#include <cstdint>
#include <optional>
#include <span>

class Detector {
public:
    // The chip of the settings under the uniform light of the frame's kind
    // (the optics' sky for a light, the flat level for a flat, none else):
    // a perfect one without `chip`, else the camera's. With forCounts the
    // background's distributions are tabulated, which makes Read fast and
    // costs time a frame of expected electrons does not need.
    Detector(const PhysicalSettings& settings, const PhysicalOptics& optics, bool forCounts,
             const CameraChip* chip = nullptr);

    // The expected electrons of each pixel of the band, without noise and
    // without the full well's cap: the background plus the starlight, each
    // through the chip's response, the dark current through its dark map.
    void Expect(const FrameBand<float>& starlight, std::span<float> electrons) const;

    // One exposure's counts in ADU of each pixel of the band: Poisson
    // electrons of the background and the starlight, capped at the full well,
    // plus read noise, held at the output stage's top, divided by the gain,
    // plus the bias, rounded and held to 0..65535. The draws come from
    // `random`, pixel by pixel in the band's order.
    void Read(const FrameBand<float>& starlight, RandomStream& random,
              std::span<uint16_t> counts) const {
        Read(starlight, {}, random, counts, {}, random);
    }

    // The same with the cosmic rays' `hits` in the band's rows, whose charge
    // adds before the full well's cap, and the column spilling of the band's
    // `bled` pixels (in band order): a full pixel holds the full well,
    // another gets the charge that flowed in on top of its own. Those pixels
    // draw their noise from `bledRandom`; the draws they would have taken are
    // still taken from `random`, so every other pixel reads as without
    // spilling.
    void Read(const FrameBand<float>& starlight, std::span<const CosmicHit> hits,
              RandomStream& random, std::span<uint16_t> counts, std::span<const BledPixel> bled,
              RandomStream& bledRandom) const;

private:
    [[nodiscard]] uint16_t Count(RandomStream& random, float star, int64_t extra) const;
    [[nodiscard]] uint16_t CountOfCharge(RandomStream& random, int64_t electrons) const;
    [[nodiscard]] uint16_t ChipCount(RandomStream& random, double mean, int64_t extra,
                                     double offset) const;
    [[nodiscard]] uint16_t BledCount(RandomStream& random, double mean, const BledPixel& bled,
                                     int64_t extra, double offset) const;
    [[nodiscard]] uint16_t Convert(double signal, double offset) const;
    [[nodiscard]] std::optional<AliasTable> BackgroundCounts() const;
    void ReadUniform(const FrameBand<float>& starlight, std::span<const CosmicHit> hits,
                     RandomStream& random, std::span<uint16_t> counts) const;
    // Inlined into the tight loop, so that the stream's state stays in registers.
    [[gnu::always_inline]] inline void ReadStarlight(float star, RandomStream& stream,
                                                     uint16_t& count) const;

    const CameraChip* chip_;
    double light_;                                      // uniform light, electrons per pixel
    double dark_;                                       // dark electrons of a typical pixel
    double background_;                                 // light + dark electrons per pixel
    std::optional<InversionTable> backgroundElectrons_; // Poisson(background)
    std::optional<AliasTable> backgroundCounts_;        // the ADU of a pixel without starlight
    int64_t fullWell_;
    double readNoise_;
    double perElectron_; // ADU per electron: 1 / gain
    double offset_;      // bias + 0.5, so that truncation rounds to nearest
    int64_t topCount_;   // the output stage's top in ADU: every brighter signal reads it
};

// How far below the full well the output stage saturates, in read-noise
// sigmas: a pixel at the full well reads the top unless its read noise falls
// below -8 sigma (odds of 6e-16).
inline constexpr double kOutputTopMargin = 8;

// The output stage's top in electrons: the full well less kOutputTopMargin
// read-noise sigmas.
[[nodiscard]] double OutputTopElectrons(const PhysicalSettings& settings);

// The saturation level in ADU: the count of the output stage's top, at most
// 65535. Every pixel whose charge reached the full well reads it.
[[nodiscard]] double SaturationLevel(const PhysicalSettings& settings);
