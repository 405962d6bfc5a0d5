// Sky coordinates of a FITS image's pixels: the gnomonic (TAN) projection,
// with or without the SIP distortion polynomials, as the header's cards give
// it (CTYPEi, CRPIXi, CRVALi, CDi_j or PCi_j with CDELTi, LONPOLE, A_p_q and
// B_p_q). Other projections give no sky coordinates.
#pragma once

#include <optional>
#include <string>
#include <vector>

struct SkyPosition {
    double ra = 0;  // degrees, 0 to 360
    double dec = 0; // degrees
};

class FitsWcs {
public:
    // The world coordinates of the cards, or nothing when they describe no
    // equatorial TAN or TAN-SIP projection or a singular matrix.
    [[nodiscard]] static std::optional<FitsWcs> FromCards(const std::vector<std::string>& cards);

    // Right ascension and declination of the point (x, y) in pixel
    // coordinates of the FITS convention: (1, 1) is the centre of the bottom-
    // left pixel.
    [[nodiscard]] SkyPosition Sky(double x, double y) const;

private:
    double crpix_[2] = {0, 0};
    double crval_[2] = {0, 0}; // degrees
    double cd_[2][2] = {{1, 0}, {0, 1}};
    double lonpole_ = 180; // degrees
    // SIP: a_[p][q] and b_[p][q] for p + q up to the order; order 0 without.
    int orderA_ = 0, orderB_ = 0;
    std::vector<std::vector<double>> a_, b_;
};

// "05h 34m 31.94s" and "+22° 00′ 52.2″".
[[nodiscard]] std::string RightAscensionText(double degrees);
[[nodiscard]] std::string DeclinationText(double degrees);
