// kalvir-synth: renders a star field from the simulation settings without the
// program's windows, and writes it as BMP, JPEG or FITS, optionally with the
// list of its stars, by the program's own model or the physical camera model.
// See README.md in this folder.
#include "CommandLine.h"
#include "KalvirCommand.h"
#include "PhysicalCommand.h"
#include "SynthOutput.h"

#include <iostream>
#include <string>
#include <vector>

int main(int argc, char** argv) {
    return RunCommand([&] {
        const SynthOptions options =
            ParseArguments(std::vector<std::string>(argv + 1, argv + argc));
        if (options.help)
            std::cout << UsageText();
        else if (options.model == SynthModel::Physical)
            RunPhysicalModel(options);
        else
            RunKalvirModel(options);
    });
}
