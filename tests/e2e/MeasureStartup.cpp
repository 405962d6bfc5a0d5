// measure-startup: how fast KALVIR starts and draws its first star field.
//
// Runs the program several times on a private virtual display (the
// end-to-end tests' KalvirDriver: Xvfb with openbox), each time in an empty
// folder, and prints for each run and as the median over the runs:
//
//   frame mapped     launch to the frame "KALVIR" being mapped
//   frame painted    launch to the frame's grey client area being on the screen
//   first field      launch to the first star field shown with the default
//                    settings, pressing "★☆" and "画像作成" as soon as each is there
//   command          "画像作成" pressed to the star field shown, default settings
//   command 4000     the same at 4000 x 4000 pixels (X and Y typed first)
//
// The screen is read straight from the X server every 2 ms; windows are
// found and clicked with xdotool.
//
// Usage: measure-startup [--runs N] [--program build/bin/kalvir]
#include "KalvirDriver.h"
#include "Measurement.h"

#include <cstdio>
#include <iostream>
#include <string>
#include <vector>

using namespace e2e;

namespace {

using Seconds = std::chrono::duration<double>;
using Times = std::vector<std::pair<std::string, double>>;

double Since(Clock::time_point start) {
    return Seconds(Clock::now() - start).count();
}

// One launch; `size` 0 keeps the default settings.
Times OneRun(KalvirDriver& driver, int size) {
    driver.EndProgram();
    Times times;
    const auto start = Clock::now();
    driver.StartProgram();
    times.emplace_back("frame mapped", Since(start));
    driver.WaitUntilPainted();
    times.emplace_back("frame painted", Since(start));
    Desktop& desktop = driver.desktop();
    desktop.ClickAt(driver.OnScreen(SpeedBarControl::Star));
    const Window dialog = driver.WaitForWindow("設定");
    if (size > 0)
        for (const SettingsControl field : {SettingsControl::X, SettingsControl::Y})
            driver.SetField(dialog, field, std::to_string(size));
    const Point create = driver.OnScreen(dialog, SettingsControl::Create);
    const auto pressed = Clock::now();
    desktop.ClickAt(create);
    driver.WaitUntilSkyShown();
    times.emplace_back("command", Since(pressed));
    times.emplace_back("first field", Since(start));
    return times;
}

} // namespace

int main(int argc, char** argv) {
    const MeasurementArguments args = ParseMeasurementArguments(
        argc, argv, 5, "measure-startup [--runs N] [--program FILE]", false, false);
    const int runs = args.runs;
    try {
        KalvirDriver driver(args.programs.front());
        driver.pollStep = milliseconds{2};
        std::vector<Times> rows;
        for (int run = 1; run <= runs; ++run) {
            Times row = OneRun(driver, 0);
            row.emplace_back("command 4000", OneRun(driver, 4000)[2].second);
            std::printf("run %d:", run);
            for (size_t k = 0; k < row.size(); ++k)
                std::printf("%s %s %.3f s", k ? "," : "", row[k].first.c_str(), row[k].second);
            std::printf("\n");
            std::fflush(stdout);
            rows.push_back(row);
        }
        std::printf("median over %d runs:\n", runs);
        for (size_t k = 0; k < rows.front().size(); ++k) {
            std::vector<double> values;
            for (const Times& row : rows)
                values.push_back(row[k].second);
            std::printf("  %-14s %.3f s\n", rows.front()[k].first.c_str(), Median(values));
        }
        return 0;
    } catch (const std::exception& e) {
        std::cerr << "measure-startup: " << e.what() << "\n";
        return 1;
    }
}
