// A catalogue of stars the user brings, as CSV text: a header line naming
// the columns, then one star per line with its right ascension and
// declination in degrees and a V-like magnitude. Extra columns are ignored,
// so an export of a survey query can be used as it is.
#pragma once

#include "PhysicalCamera.h"
#include "PhysicalStars.h"

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

struct CatalogStar {
    double ra = 0;        // degrees, 0 to 360
    double dec = 0;       // degrees, -90 to 90
    double magnitude = 0; // the magnitude column's value
    int64_t row = 0;      // the data row, from 1 after the header
};

// The largest catalogue file read, in bytes: some five million rows.
inline constexpr uint64_t kMaxCatalogBytes = 256ull << 20;

// A catalogue's text as read, with the name of its magnitude column and the
// name its messages give it (the file's).
struct StarCatalogText {
    std::string_view text;
    std::string magnitudeColumn = "mag";
    std::string name;
};

// Hands each row of the text to `take`, in order, holding none: the first
// line that is neither empty nor a comment (starting with '#') names the
// columns, matched without regard to case and to surrounding spaces or
// double quotes; `ra`, `dec` and the magnitude column must be among them.
// Each later line that is neither empty nor a comment is a data row,
// numbered from 1. Raises Exception naming the catalogue, the row and its
// line for a missing column, a missing or non-numeric value, an RA outside 0
// to 360, a Dec outside -90 to 90 or a magnitude outside -10 to 40.
void ForEachCatalogRow(const StarCatalogText& catalog,
                       const std::function<void(const CatalogStar&)>& take);

// The catalogue's stars whose light reaches the frame, in the catalogue's
// order: each placed by the frame's WCS (FrameWcs::SkyToPixel, distortion
// included), its electrons from its magnitude as for a V magnitude, its row
// kept. A star whose stamp lies wholly outside the frame is skipped; one
// whose stamp the edge cuts is kept, its light in the frame drawn. Raises
// what ForEachCatalogRow raises, and Exception at the first star beyond
// kMaxPhysicalStars on the frame (so a huge catalogue is never held).
[[nodiscard]] std::vector<PhysicalStar> CatalogStarsOnFrame(const PhysicalOptics& optics,
                                                            const PhysicalSettings& settings,
                                                            const StarCatalogText& catalog);
