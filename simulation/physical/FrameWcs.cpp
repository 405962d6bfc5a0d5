#include "FrameWcs.h"

#include <cmath>
#include <numbers>

namespace {

constexpr double kRadian = std::numbers::pi / 180;

// The direction (longitude, latitude in radians) of a point given in another
// spherical frame whose pole lies at (poleLon, poleLat) there and whose
// reference longitude is `reference`: the rotation of Calabretta & Greisen
// 2002 (A&A 395, 1077), eqs. 2 and 5, with atan2 for both angles so that
// neither loses digits near a pole.
struct Direction {
    double lon;
    double lat;
};

Direction Rotate(Direction point, double reference, double poleLon, double poleLat) {
    const double delta = point.lon - reference;
    const double x = -std::cos(point.lat) * std::sin(delta);
    const double y = std::sin(point.lat) * std::cos(poleLat) -
                     std::cos(point.lat) * std::sin(poleLat) * std::cos(delta);
    const double z = std::sin(point.lat) * std::sin(poleLat) +
                     std::cos(point.lat) * std::cos(poleLat) * std::cos(delta);
    return {poleLon + std::atan2(x, y), std::atan2(z, std::hypot(x, y))};
}

double Degrees360(double radians) {
    const double degrees = std::fmod(radians / kRadian, 360.0);
    return degrees < 0 ? degrees + 360 : degrees;
}

} // namespace

double SipCoefficient(const PhysicalOptics& optics, double distortion) {
    const double corner = std::hypot(optics.size.width, optics.size.height) / 2;
    return -distortion / (corner * corner);
}

FrameWcs::FrameWcs(const PhysicalOptics& optics, const PhysicalSettings& settings)
    : crpix1((optics.size.width + 1) / 2.0), crpix2((optics.size.height + 1) / 2.0),
      crval1(settings.centerRa), crval2(settings.centerDec),
      sip(SipCoefficient(optics, settings.distortion)),
      poleLongitude_(settings.centerDec >= 90 ? 0 : 180) {
    // East to the left, north up, then turned so that the frame's +y axis
    // points to the position angle (north through east).
    const double s = optics.pixelScale / 3600;
    const double c = std::cos(settings.rotation * kRadian);
    const double n = std::sin(settings.rotation * kRadian);
    cd[0][0] = -s * c;
    cd[0][1] = s * n;
    cd[1][0] = s * n;
    cd[1][1] = s * c;
}

SkyPosition FrameWcs::PixelToSky(PixelPosition pixel) const {
    double u = pixel.x - crpix1;
    double v = pixel.y - crpix2;
    const double stretch = 1 + sip * (u * u + v * v);
    u *= stretch;
    v *= stretch;
    // The intermediate world coordinates, then the gnomonic projection's
    // native direction: R = cot(theta), phi = atan2(x, -y).
    const double xi = (cd[0][0] * u + cd[0][1] * v) * kRadian;
    const double eta = (cd[1][0] * u + cd[1][1] * v) * kRadian;
    const Direction native{std::atan2(xi, -eta), std::atan2(1.0, std::hypot(xi, eta))};
    const Direction sky =
        Rotate(native, poleLongitude_ * kRadian, crval1 * kRadian, crval2 * kRadian);
    return {Degrees360(sky.lon), sky.lat / kRadian};
}

std::optional<PixelPosition> FrameWcs::SkyToPixel(SkyPosition position) const {
    const Direction native = Rotate({position.ra * kRadian, position.dec * kRadian},
                                    crval1 * kRadian, poleLongitude_ * kRadian, crval2 * kRadian);
    if (!(native.lat > 0))
        return std::nullopt;
    const double r = std::cos(native.lat) / std::sin(native.lat);
    const double xi = r * std::sin(native.lon) / kRadian;
    const double eta = -r * std::cos(native.lon) / kRadian;
    const double det = cd[0][0] * cd[1][1] - cd[0][1] * cd[1][0];
    double u = (cd[1][1] * xi - cd[0][1] * eta) / det;
    double v = (cd[0][0] * eta - cd[1][0] * xi) / det;
    if (sip != 0) {
        // Solve d (1 + sip d^2) = r' for the drawn radius d by Newton's
        // method. With sip < 0 the function rises only up to d^2 = -1/(3 sip);
        // ideal radii beyond its top are never drawn.
        const double ideal = std::hypot(u, v);
        if (sip < 0 && ideal > 2 / (3 * std::sqrt(-3 * sip)))
            return std::nullopt;
        double d = ideal;
        for (int i = 0; i < 100; ++i) {
            const double step = (d * (1 + sip * d * d) - ideal) / (1 + 3 * sip * d * d);
            d -= step;
            if (std::fabs(step) < 1e-12 * (1 + d))
                break;
        }
        if (ideal > 0) {
            u *= d / ideal;
            v *= d / ideal;
        }
    }
    return PixelPosition{u + crpix1, v + crpix2};
}
