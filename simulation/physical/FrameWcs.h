// The frame's world coordinate system, as its FITS header states it: the
// gnomonic (TAN) projection about the frame's centre, a CD matrix that turns
// the camera to its position angle, and a radial distortion of the optics
// written as SIP polynomials. Converts FITS pixel positions to right
// ascension and declination and back, so the star list, the header and the
// stars drawn from a catalogue all follow the one transformation.
#pragma once

#include "PhysicalCamera.h"

#include <optional>

struct SkyPosition {
    double ra = 0;  // degrees, 0 to 360
    double dec = 0; // degrees
};

struct PixelPosition {
    double x = 0; // FITS pixel coordinates: 1 is the centre of the first pixel
    double y = 0;
};

class FrameWcs {
public:
    // The frame's centre is the reference pixel and points at --center; the
    // pixel scale, --rotation and --distortion give the rest.
    FrameWcs(const PhysicalOptics& optics, const PhysicalSettings& settings);

    [[nodiscard]] SkyPosition PixelToSky(PixelPosition pixel) const;

    // The pixel where light from that sky position lands; none for a position
    // the projection cannot reach (90 degrees or more from the centre) or
    // beyond the reach of the distortion.
    [[nodiscard]] std::optional<PixelPosition> SkyToPixel(SkyPosition sky) const;

    double crpix1 = 0, crpix2 = 0; // the reference pixel
    double crval1 = 0, crval2 = 0; // degrees at the reference pixel
    double cd[2][2] = {};          // degrees per pixel, rows: RA's and Dec's
    // The SIP coefficient of every third-order term of the radial distortion
    // (A_3_0, A_1_2, B_2_1, B_0_3), per square pixel: the undistorted offset
    // from the reference pixel is the drawn one times (1 + sip r^2). 0: none.
    double sip = 0;

private:
    double poleLongitude_; // phi_p, degrees: 180 unless the centre is the north pole
};

// The distortion's radial scale: --distortion K moves a star at the frame's
// corner by K times its distance from the centre (outward for K > 0,
// pincushion; inward for K < 0, barrel).
[[nodiscard]] double SipCoefficient(const PhysicalOptics& optics, double distortion);
