// JPEG files written straight through libjpeg, in colour spaces and with
// markers the program never writes itself (CMYK, Adobe's inverted inks).
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include <jpeglib.h>

// A side x side JPEG of quality 100 with one flat colour in each quadrant
// (top left, top right, bottom left, bottom right), each given as its
// samples in the colour space `input`, stored as `stored`, with or without
// Adobe's APP14 marker, sequential or in libjpeg's simple progression. Every
// component is sampled at full scale, and the quadrants are whole blocks when
// side is a multiple of 16, so no quadrant bleeds into another.
inline std::vector<std::uint8_t> RawJpeg(const std::vector<std::vector<std::uint8_t>>& quadrants,
                                         J_COLOR_SPACE input, J_COLOR_SPACE stored,
                                         bool adobeMarker, int side = 16,
                                         bool progressive = false) {
    const int components = static_cast<int>(quadrants.front().size());
    jpeg_compress_struct cinfo{};
    jpeg_error_mgr err{};
    cinfo.err = jpeg_std_error(&err);
    jpeg_create_compress(&cinfo);
    unsigned char* out = nullptr;
    unsigned long size = 0;
    jpeg_mem_dest(&cinfo, &out, &size);
    cinfo.image_width = cinfo.image_height = static_cast<JDIMENSION>(side);
    cinfo.input_components = components;
    cinfo.in_color_space = input;
    jpeg_set_defaults(&cinfo);
    jpeg_set_colorspace(&cinfo, stored);
    jpeg_set_quality(&cinfo, 100, TRUE);
    cinfo.write_Adobe_marker = adobeMarker;
    for (int c = 0; c < components; ++c)
        cinfo.comp_info[c].h_samp_factor = cinfo.comp_info[c].v_samp_factor = 1;
    if (progressive)
        jpeg_simple_progression(&cinfo);
    jpeg_start_compress(&cinfo, TRUE);
    std::vector<std::uint8_t> row(static_cast<std::size_t>(side * components));
    while (cinfo.next_scanline < cinfo.image_height) {
        const bool bottom = cinfo.next_scanline >= cinfo.image_height / 2;
        for (int x = 0; x < side; ++x) {
            const auto& quadrant = quadrants[bottom * 2 + (x >= side / 2)];
            std::copy(quadrant.begin(), quadrant.end(), row.begin() + x * components);
        }
        JSAMPROW rows = row.data();
        jpeg_write_scanlines(&cinfo, &rows, 1);
    }
    jpeg_finish_compress(&cinfo);
    jpeg_destroy_compress(&cinfo);
    std::vector<std::uint8_t> file(out, out + size);
    std::free(out);
    return file;
}

// Inks (255 is full ink) as Adobe's writers store them: inverted.
inline std::vector<std::uint8_t> AdobeInks(std::vector<std::uint8_t> inks) {
    for (auto& ink : inks)
        ink = static_cast<std::uint8_t>(255 - ink);
    return inks;
}
