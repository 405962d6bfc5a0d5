#include "FitsWcs.h"

#include "FitsImage.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <numbers>

namespace {

constexpr double kDegree = std::numbers::pi / 180;
constexpr int kMaxSipOrder = 9;

std::optional<std::vector<std::vector<double>>>
SipCoefficients(const std::vector<std::string>& cards, const char* name, int order) {
    std::vector<std::vector<double>> terms(static_cast<size_t>(order) + 1,
                                           std::vector<double>(static_cast<size_t>(order) + 1));
    for (int p = 0; p <= order; ++p)
        for (int q = 0; p + q <= order; ++q)
            terms[static_cast<size_t>(p)][static_cast<size_t>(q)] =
                FitsCardNumber(cards, std::string(name) + "_" + std::to_string(p) + "_" +
                                          std::to_string(q))
                    .value_or(0);
    return terms;
}

double Polynomial(const std::vector<std::vector<double>>& terms, double u, double v) {
    double sum = 0;
    for (size_t p = 0; p < terms.size(); ++p)
        for (size_t q = 0; p + q < terms.size(); ++q)
            if (terms[p][q] != 0)
                sum += terms[p][q] * std::pow(u, static_cast<double>(p)) *
                       std::pow(v, static_cast<double>(q));
    return sum;
}

// The SIP order of the card `key` (A_ORDER, B_ORDER), when there is one.
std::optional<int> SipOrder(const std::vector<std::string>& cards, const char* key) {
    const auto order = FitsCardNumber(cards, key);
    if (!order || !(*order >= 0 && *order <= kMaxSipOrder))
        return std::nullopt;
    return static_cast<int>(*order);
}

} // namespace

std::optional<FitsWcs> FitsWcs::FromCards(const std::vector<std::string>& cards) {
    const std::string type1 = FitsCardString(cards, "CTYPE1").value_or("");
    const std::string type2 = FitsCardString(cards, "CTYPE2").value_or("");
    const bool sip = type1 == "RA---TAN-SIP" && type2 == "DEC--TAN-SIP";
    if (!sip && !(type1 == "RA---TAN" && type2 == "DEC--TAN"))
        return std::nullopt;
    FitsWcs wcs;
    for (int i = 0; i < 2; ++i) {
        const std::string n = std::to_string(i + 1);
        wcs.crpix_[i] = FitsCardNumber(cards, "CRPIX" + n).value_or(0);
        wcs.crval_[i] = FitsCardNumber(cards, "CRVAL" + n).value_or(0);
    }
    if (FitsCardNumber(cards, "CD1_1") || FitsCardNumber(cards, "CD1_2") ||
        FitsCardNumber(cards, "CD2_1") || FitsCardNumber(cards, "CD2_2")) {
        for (int i = 0; i < 2; ++i)
            for (int j = 0; j < 2; ++j)
                wcs.cd_[i][j] = FitsCardNumber(cards, "CD" + std::to_string(i + 1) + "_" +
                                                          std::to_string(j + 1))
                                    .value_or(0);
    } else {
        const double cdelt[2] = {FitsCardNumber(cards, "CDELT1").value_or(1),
                                 FitsCardNumber(cards, "CDELT2").value_or(1)};
        const bool hasPc = FitsCardNumber(cards, "PC1_1") || FitsCardNumber(cards, "PC1_2") ||
                           FitsCardNumber(cards, "PC2_1") || FitsCardNumber(cards, "PC2_2");
        const auto rotation = FitsCardNumber(cards, "CROTA2");
        for (int i = 0; i < 2; ++i)
            for (int j = 0; j < 2; ++j) {
                double pc = i == j ? 1 : 0;
                if (hasPc)
                    pc = FitsCardNumber(cards,
                                        "PC" + std::to_string(i + 1) + "_" + std::to_string(j + 1))
                             .value_or(i == j ? 1 : 0);
                else if (rotation) {
                    // The older convention: a rotation of the second axis.
                    const double c = std::cos(*rotation * kDegree);
                    const double s = std::sin(*rotation * kDegree);
                    const double r[2][2] = {{c, -s * cdelt[1] / cdelt[0]},
                                            {s * cdelt[0] / cdelt[1], c}};
                    pc = r[i][j];
                }
                wcs.cd_[i][j] = cdelt[i] * pc;
            }
    }
    const double determinant = wcs.cd_[0][0] * wcs.cd_[1][1] - wcs.cd_[0][1] * wcs.cd_[1][0];
    if (!std::isfinite(determinant) || determinant == 0)
        return std::nullopt;
    wcs.lonpole_ = FitsCardNumber(cards, "LONPOLE").value_or(wcs.crval_[1] >= 90 ? 0 : 180);
    if (sip) {
        const auto orderA = SipOrder(cards, "A_ORDER");
        const auto orderB = SipOrder(cards, "B_ORDER");
        if (!orderA || !orderB)
            return std::nullopt;
        wcs.orderA_ = *orderA;
        wcs.orderB_ = *orderB;
        wcs.a_ = *SipCoefficients(cards, "A", *orderA);
        wcs.b_ = *SipCoefficients(cards, "B", *orderB);
    }
    return wcs;
}

SkyPosition FitsWcs::Sky(double x, double y) const {
    double u = x - crpix_[0];
    double v = y - crpix_[1];
    if (orderA_ > 0 || orderB_ > 0) {
        const double du = Polynomial(a_, u, v);
        const double dv = Polynomial(b_, u, v);
        u += du;
        v += dv;
    }
    // Intermediate world coordinates, degrees.
    const double ix = cd_[0][0] * u + cd_[0][1] * v;
    const double iy = cd_[1][0] * u + cd_[1][1] * v;
    // The gnomonic projection's native spherical coordinates.
    const double r = std::hypot(ix, iy);
    const double phi = r == 0 ? 0 : std::atan2(ix, -iy);
    const double theta = std::atan2(180 / std::numbers::pi, r);
    // Rotated to the celestial pole.
    const double delta0 = crval_[1] * kDegree;
    const double dphi = phi - lonpole_ * kDegree;
    const double ra =
        crval_[0] * kDegree + std::atan2(-std::cos(theta) * std::sin(dphi),
                                         std::sin(theta) * std::cos(delta0) -
                                             std::cos(theta) * std::sin(delta0) * std::cos(dphi));
    const double dec = std::asin(std::clamp(std::sin(theta) * std::sin(delta0) +
                                                std::cos(theta) * std::cos(delta0) * std::cos(dphi),
                                            -1.0, 1.0));
    double raDegrees = std::fmod(ra / kDegree, 360.0);
    if (raDegrees < 0)
        raDegrees += 360;
    return {raDegrees, dec / kDegree};
}

std::string RightAscensionText(double degrees) {
    // Rounded to the shown hundredth of a second first, so 59.999 s shows as
    // the next minute rather than as 60.00 s.
    const long long hundredths = std::llround(degrees / 15 * 3600 * 100) % (24LL * 360000);
    char text[40];
    std::snprintf(text, sizeof text, "%02lldh %02lldm %05.2fs", hundredths / 360000,
                  hundredths / 6000 % 60, static_cast<double>(hundredths % 6000) / 100);
    return text;
}

std::string DeclinationText(double degrees) {
    const long long tenths = std::llround(std::abs(degrees) * 36000);
    char text[40];
    std::snprintf(text, sizeof text, "%c%02lld° %02lld′ %04.1f″", degrees < 0 ? '-' : '+',
                  tenths / 36000, tenths / 600 % 60, static_cast<double>(tenths % 600) / 10);
    return text;
}
