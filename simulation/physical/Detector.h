// The camera's chip and read-out: the one object a physical frame is passed
// through on its way from the charge the sky and the stars leave in each
// pixel to what the camera gives, expected electrons or counts of the
// converter. It holds the whole chain, in order: the background charge (sky
// and dark current) with the photon noise of all charge, the full well, read
// noise, gain, bias and the 16-bit converter. What the chip adds to a frame
// belongs here and nowhere else.
#pragma once

#include "PhysicalCamera.h"
#include "PhysicalRandom.h"

#include "simulation/shared/FrameBand.h"

#include <cstdint>
#include <optional>
#include <span>

class Detector {
public:
    // The chip of the settings under the optics' sky. With forCounts the
    // background's distributions are tabulated, which makes Read fast and
    // costs time a frame of expected electrons does not need.
    Detector(const PhysicalSettings& settings, const PhysicalOptics& optics, bool forCounts);

    // The expected electrons of each pixel of the band, without noise and
    // without the full well's cap: the background plus the starlight.
    void Expect(const FrameBand<float>& starlight, std::span<float> electrons) const;

    // One exposure's counts in ADU of each pixel of the band: Poisson
    // electrons of the background and the starlight, capped at the full well,
    // plus read noise, divided by the gain, plus the bias, rounded and held
    // to 0..65535. The draws come from `random`, pixel by pixel in the band's
    // order.
    void Read(const FrameBand<float>& starlight, RandomStream& random,
              std::span<uint16_t> counts) const;

private:
    [[nodiscard]] uint16_t Count(RandomStream& random, float star) const;
    [[nodiscard]] uint16_t CountOfCharge(RandomStream& random, int64_t electrons) const;
    [[nodiscard]] std::optional<AliasTable> BackgroundCounts() const;

    double background_;                                 // sky + dark electrons per pixel
    std::optional<InversionTable> backgroundElectrons_; // Poisson(background)
    std::optional<AliasTable> backgroundCounts_;        // the ADU of a pixel without starlight
    int64_t fullWell_;
    double readNoise_;
    double perElectron_; // ADU per electron: 1 / gain
    double offset_;      // bias + 0.5, so that truncation rounds to nearest
};

// The saturation level in ADU: the full well's count, at most 65535.
[[nodiscard]] double SaturationLevel(const PhysicalSettings& settings);
