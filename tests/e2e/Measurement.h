// What the measurements of the running program share: their command line
// and the median of their runs.
#pragma once

#include <algorithm>
#include <cstdlib>
#include <iostream>
#include <string>
#include <vector>

namespace e2e {

struct MeasurementArguments {
    int runs = 0;
    std::vector<std::string> programs; // KALVIR_PROGRAM when none is given
    bool full = false;
};

// --runs N, --program FILE (repeatable where `programs` allows it) and, where
// `full` allows it, --full. Exits with status 2 and the usage on anything else.
inline MeasurementArguments ParseMeasurementArguments(int argc, char** argv, int runs,
                                                      const std::string& usage, bool programs,
                                                      bool full) {
    MeasurementArguments args{runs, {}, false};
    for (int i = 1; i < argc; ++i) {
        const std::string option = argv[i];
        const bool valued = option == "--runs" || option == "--program";
        if (valued && i + 1 == argc) {
            std::cerr << "usage: " << usage << "\n";
            std::exit(2);
        }
        if (option == "--runs")
            args.runs = std::atoi(argv[++i]);
        else if (option == "--program" && (programs || args.programs.empty()))
            args.programs.push_back(argv[++i]);
        else if (option == "--full" && full)
            args.full = true;
        else {
            std::cerr << "usage: " << usage << "\n";
            std::exit(2);
        }
    }
    if (args.runs < 1) {
        std::cerr << "usage: " << usage << "\n";
        std::exit(2);
    }
    if (args.programs.empty())
        args.programs.push_back(KALVIR_PROGRAM);
    return args;
}

inline double Median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    const size_t n = values.size();
    return n % 2 == 1 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

} // namespace e2e
