// The stars of a picture as a CSV table, one row per star in draw order, for
// pipelines that want the truth behind a synthesised picture.
#pragma once

#include "simulation/kalvir/Generator.h"
#include "simulation/kalvir/StarDrawer.h"
#include "simulation/kalvir/StarPlan.h"

#include <string>

// Whether the star adds light to at least one pixel of the picture: its
// brightness is at least 1 and some offset of its square, with the picture's
// strict lower bounds 0 < x+dx < W and 0 < y+dy < H, receives trunc(E / q) >= 1.
[[nodiscard]] bool ReachesPicture(const Star& star, ImageSize size, double pixelScale);

// The header "index,population,x,y,brightness,radius,reaches" and one row per
// star of the plan, drawn from `generator` as it stood before the picture:
// index from 1, population "faint" or "bright", column and row from the top
// left (0-based), E, R, and 1 or 0 for ReachesPicture. Lines end in "\n".
// Raises what StarDrawer::Draw raises, and EOutOfMemory when the text does not fit.
[[nodiscard]] std::string StarTableCsv(const StarPlan& plan, Generator generator);
