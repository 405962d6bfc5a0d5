// The simulation settings as the user typed them: the texts of the settings
// dialog's fields, which both models read and convert where they use them.
#pragma once

#include <string>

struct SimulationTexts {
    std::string x = "768";            // horizontal resolution, camera pixels
    std::string y = "512";            // vertical resolution, camera pixels
    std::string pixelSize = "9";      // P, micrometres
    std::string aperture = "200";     // D, millimetres
    std::string focalLength = "2000"; // F, millimetres
    std::string seeing = "2";         // S, seconds of arc
    std::string density = "1000";     // M, stars per million image pixels
};
