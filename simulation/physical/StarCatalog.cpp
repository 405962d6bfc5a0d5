#include "StarCatalog.h"

#include "FrameWcs.h"
#include "PhysicalPsf.h"

#include "platform/core/Exceptions.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <numbers>
#include <optional>

namespace {

std::string_view Trimmed(std::string_view field) {
    const auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '"'; };
    while (!field.empty() && blank(field.front()))
        field.remove_prefix(1);
    while (!field.empty() && blank(field.back()))
        field.remove_suffix(1);
    return field;
}

bool SameName(std::string_view a, std::string_view b) {
    return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) {
        return std::tolower(static_cast<unsigned char>(x)) ==
               std::tolower(static_cast<unsigned char>(y));
    });
}

// Splits the text into lines, skipping empty ones and comments, and tells
// each line's number from 1.
class Lines {
public:
    explicit Lines(std::string_view text) : text_(text) {}

    std::optional<std::string_view> Next() {
        while (at_ < text_.size()) {
            const size_t end = std::min(text_.find('\n', at_), text_.size());
            const std::string_view line = text_.substr(at_, end - at_);
            at_ = end + 1;
            ++number_;
            const std::string_view content = Trimmed(line);
            if (!content.empty() && content.front() != '#')
                return line;
        }
        return std::nullopt;
    }
    [[nodiscard]] int64_t Number() const { return number_; }

private:
    std::string_view text_;
    size_t at_ = 0;
    int64_t number_ = 0;
};

struct Column {
    const char* title; // as the messages name it
    double low;
    double high;
    size_t index = 0; // in the header
};

} // namespace

void ForEachCatalogRow(const StarCatalogText& catalog,
                       const std::function<void(const CatalogStar&)>& take) {
    const std::string_view text = catalog.text;
    const std::string& name = catalog.name;
    Lines lines(text);
    const std::optional<std::string_view> header = lines.Next();
    std::array<Column, 3> columns = {Column{"ra", 0, 360}, Column{"dec", -90, 90},
                                     Column{catalog.magnitudeColumn.c_str(), -10, 40}};
    std::array<bool, 3> found = {};
    size_t index = 0;
    for (size_t at = 0; header && at <= header->size(); ++index) {
        const size_t comma = std::min(header->find(',', at), header->size());
        const std::string_view title = Trimmed(header->substr(at, comma - at));
        for (size_t c = 0; c < columns.size(); ++c)
            if (!found[c] && SameName(title, columns[c].title)) {
                found[c] = true;
                columns[c].index = index;
            }
        at = comma + 1;
    }
    for (size_t c = 0; c < columns.size(); ++c)
        if (!found[c])
            throw Exception(name + " has no column '" + columns[c].title + "'");

    int64_t row = 0;
    const size_t last = std::max({columns[0].index, columns[1].index, columns[2].index});
    std::array<std::string_view, 3> fields;
    while (const std::optional<std::string_view> line = lines.Next()) {
        ++row;
        const auto where = [&] {
            return name + " row " + std::to_string(row) + " (line " +
                   std::to_string(lines.Number()) + "): ";
        };
        size_t at = 0;
        for (index = 0; index <= last && at <= line->size(); ++index) {
            const size_t comma = std::min(line->find(',', at), line->size());
            for (size_t c = 0; c < columns.size(); ++c)
                if (columns[c].index == index)
                    fields[c] = Trimmed(line->substr(at, comma - at));
            at = comma + 1;
        }
        double values[3] = {};
        for (size_t c = 0; c < columns.size(); ++c) {
            const Column& column = columns[c];
            if (index <= column.index || fields[c].empty())
                throw Exception(where() + "no value in column '" + column.title + "'");
            const std::string_view field = fields[c];
            const auto [end, error] =
                std::from_chars(field.data(), field.data() + field.size(), values[c]);
            if (error != std::errc() || end != field.data() + field.size() ||
                !std::isfinite(values[c]))
                throw Exception(where() + "'" + std::string(field) + "' in column '" +
                                column.title + "' is not a number");
            if (values[c] < column.low || values[c] > column.high)
                throw Exception(where() + column.title + " " + std::string(field) + " is outside " +
                                std::to_string(int(column.low)) + " to " +
                                std::to_string(int(column.high)));
        }
        take({values[0], values[1], values[2], row});
    }
}

std::vector<PhysicalStar> CatalogStarsOnFrame(const PhysicalOptics& optics,
                                              const PhysicalSettings& settings,
                                              const StarCatalogText& catalog) {
    const FrameWcs wcs(optics, settings);
    const MoffatPsf psf(optics);
    // A first cheap test: the angle from the frame's centre within which a
    // star's stamp could reach the frame. Its undistorted distance is at
    // most the corner's, grown by a barrel distortion, plus the largest
    // stamp; the gnomonic radius tan(angle) exceeds the angle.
    const double kRadian = std::numbers::pi / 180;
    const double corner = std::hypot(optics.size.width, optics.size.height) / 2;
    const double reachPixels =
        corner * (1 + std::fabs(settings.distortion)) + 20 * optics.moffatAlpha + 2;
    const double reach = reachPixels * optics.pixelScale / 3600 * kRadian;
    const double cosReach = reach < std::numbers::pi / 2 ? std::cos(reach) : -2;
    const double sinDec0 = std::sin(settings.centerDec * kRadian);
    const double cosDec0 = std::cos(settings.centerDec * kRadian);
    std::vector<PhysicalStar> stars;
    ForEachCatalogRow(catalog, [&](const CatalogStar& entry) {
        const double dec = entry.dec * kRadian;
        const double cosAngle =
            std::sin(dec) * sinDec0 +
            std::cos(dec) * cosDec0 * std::cos((entry.ra - settings.centerRa) * kRadian);
        if (cosAngle < cosReach)
            return;
        const std::optional<PixelPosition> pixel = wcs.SkyToPixel({entry.ra, entry.dec});
        if (!pixel)
            return;
        const double electrons = StarElectrons(optics, settings, entry.magnitude);
        // The stamp spans the pixel holding the centre, radius pixels either side.
        const double radius = psf.Radius(electrons);
        const auto reaches = [&](double centre, int32_t side) {
            const double centrePixel = std::floor(centre + 0.5);
            return centrePixel + radius >= 1 && centrePixel - radius <= side;
        };
        if (!reaches(pixel->x, optics.size.width) || !reaches(pixel->y, optics.size.height))
            return;
        if (stars.size() == kMaxPhysicalStars)
            throw Exception(catalog.name + " puts more than " + std::to_string(kMaxPhysicalStars) +
                            " stars on the frame");
        stars.push_back(
            {pixel->x, pixel->y, entry.magnitude, electrons, entry.row, entry.ra, entry.dec});
    });
    return stars;
}
