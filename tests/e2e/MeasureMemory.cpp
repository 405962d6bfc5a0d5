// measure-memory: the memory KALVIR's pictures cost in the running program.
//
// Runs each given program on a private virtual display (the end-to-end
// tests' KalvirDriver: Xvfb with openbox), in an empty folder, and reads its
// resident memory (VmRSS) and its peak (VmHWM) from /proc:
//
//   star field   before: the frame shown; after: a 4000 x 4000 star field shown
//                (default settings otherwise); closed: its window closed again
//   huge BMP     a 54-byte BMP header claiming 16384 x 8192 at 32 bits
//                (512 MiB of pixels) opened from the speed bar: the peak while
//                opening, and the memory after its window is closed
//   full BMP     with --full, the same with all 512 MiB of pixel data in the file
//   FITS frame   a 4000 x 4000 16-bit FITS file opened from the speed bar: the
//                memory it added when shown (its values are 30.5 MiB, the grey
//                picture shown of them 15.3 MiB), the peak, and after closing
//
// The figures are in MiB; "added" is after minus before, also as a multiple
// of the picture's 24-bit pixels (4000 x 4000 x 3 bytes, 45.8 MiB). Programs
// are run in turns, so a busy machine slows all alike.
//
// Usage: measure-memory [--runs N] [--full] [--program build/bin/kalvir]...
#include "KalvirDriver.h"
#include "Measurement.h"

#include "support/TempFolder.h"

#include <cstdint>
#include <cstdio>
#include <fstream>
#include <map>
#include <string>
#include <thread>
#include <vector>

using namespace e2e;
namespace fs = std::filesystem;

namespace {

const std::string kOpenTitle = "Open an Image for Viewing";
constexpr double kStarPixels = 4000.0 * 4000 * 3 / (1 << 20);
// A 4000 x 4000 16-bit frame's values and its 8-bit grey picture.
constexpr double kFitsShown = 4000.0 * 4000 * (2 + 1) / (1 << 20);
// For posted releases and repaints to finish.
constexpr milliseconds kSettle{1500};

struct Memory {
    double resident = 0; // MiB
    double peak = 0;     // MiB
};

Memory MemoryOf(pid_t pid) {
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    Memory memory;
    for (std::string line; std::getline(status, line);) {
        if (line.starts_with("VmRSS:"))
            memory.resident = std::stod(line.substr(6)) / 1024;
        else if (line.starts_with("VmHWM:"))
            memory.peak = std::stod(line.substr(6)) / 1024;
    }
    return memory;
}

// A BMP header of 16384 x 8192 pixels of 32 bits; the pixels only if full.
void WriteHugeBmp(const fs::path& path, bool full) {
    constexpr uint32_t width = 16384, height = 8192, size = width * height * 4;
    std::ofstream out(path, std::ios::binary);
    const auto put = [&](uint32_t value, int bytes) {
        for (int i = 0; i < bytes; ++i)
            out.put(static_cast<char>((value >> (8 * i)) & 0xFF));
    };
    // The file header: size, two reserved words, where the pixels begin.
    out << "BM";
    put(54 + size, 4);
    put(0, 4);
    put(54, 4);
    // The info header: its size, the picture's, one plane of 32 bits, no
    // compression, the pixels' size, then resolution and colours left at 0.
    for (const uint32_t value : {40u, width, height})
        put(value, 4);
    put(1, 2);
    put(32, 2);
    for (const uint32_t value : {0u, size, 0u, 0u, 0u, 0u})
        put(value, 4);
    if (!full)
        return;
    std::string row;
    for (uint32_t x = 0; x < width; ++x)
        row.append("\x1e\x3c\x5a\x00", 4);
    for (uint32_t y = 0; y < height; ++y)
        out.write(row.data(), static_cast<std::streamsize>(row.size()));
}

// A 4000 x 4000 FITS file of 16-bit values, BZERO 32768, a ramp of noise-like
// values so that no page of it is all zeros.
void WriteFitsFrame(const fs::path& path) {
    constexpr int side = 4000;
    std::string header;
    const auto card = [&](const std::string& key, const std::string& value) {
        std::string text = key;
        text.resize(8, ' ');
        text += "= " + std::string(20 - value.size(), ' ') + value;
        text.resize(80, ' ');
        header += text;
    };
    card("SIMPLE", "T");
    card("BITPIX", "16");
    card("NAXIS", "2");
    card("NAXIS1", std::to_string(side));
    card("NAXIS2", std::to_string(side));
    card("BZERO", "32768");
    header += std::string("END").append(77, ' ');
    header.resize((header.size() + 2879) / 2880 * 2880, ' ');
    std::ofstream out(path, std::ios::binary);
    out << header;
    std::string row(2 * side, '\0');
    for (int y = 0; y < side; ++y) {
        for (int x = 0; x < side; ++x) {
            const uint16_t value = static_cast<uint16_t>(1000 + (x * 7919 + y * 104729) % 3000);
            row[2 * x] = static_cast<char>(value >> 8);
            row[2 * x + 1] = static_cast<char>(value & 0xFF);
        }
        out.write(row.data(), static_cast<std::streamsize>(row.size()));
    }
    const auto data = static_cast<std::streamoff>(2) * side * side;
    out << std::string(static_cast<size_t>((2880 - data % 2880) % 2880), '\0');
}

// The program started in an empty folder, its frame painted.
class Session {
public:
    explicit Session(KalvirDriver& driver) : driver_(driver) {
        driver_.EndProgram();
        driver_.StartProgram();
        driver_.WaitUntilPainted();
        (void)driver_.SpeedBar();
        std::this_thread::sleep_for(kSettle);
    }
    ~Session() { driver_.EndProgram(); }

    Memory Now() const { return MemoryOf(driver_.ProgramPid()); }

    void StarField(int size) {
        const Window dialog = driver_.OpenSettingsDialog();
        for (const SettingsControl field : {SettingsControl::X, SettingsControl::Y})
            driver_.SetField(dialog, field, std::to_string(size));
        driver_.ClickSettings(dialog, SettingsControl::Create);
        driver_.WaitUntilSkyShown();
        std::this_thread::sleep_for(kSettle);
    }

    void OpenFile(const fs::path& path) {
        driver_.ClickSpeedBar(SpeedBarControl::Open);
        driver_.ChooseFile(kOpenTitle, path);
        Settle();
    }

    // このウィンドウを閉じる
    void CloseWindow() {
        driver_.desktop().Key(driver_.Frame(), "alt+w c");
        Settle();
    }

private:
    // Waits until the resident memory has stayed the same for kSettle.
    void Settle() {
        double last = Now().resident;
        auto since = Clock::now();
        const auto deadline = since + KalvirDriver::kStartTimeout;
        while (Clock::now() - since < kSettle && Clock::now() < deadline) {
            std::this_thread::sleep_for(milliseconds{100});
            const double now = Now().resident;
            if (now != last) {
                last = now;
                since = Clock::now();
            }
        }
    }

    KalvirDriver& driver_;
};

using Figures = std::map<std::string, double>;

Figures StarRun(KalvirDriver& driver) {
    Session session(driver);
    Figures f{{"before", session.Now().resident}};
    session.StarField(4000);
    f["after"] = session.Now().resident;
    session.CloseWindow();
    f["closed"] = session.Now().resident;
    return f;
}

Figures HugeRun(KalvirDriver& driver, const fs::path& path) {
    Session session(driver);
    Figures f{{"before", session.Now().resident}};
    session.OpenFile(path);
    const Memory shown = session.Now();
    f["shown"] = shown.resident;
    f["peak"] = shown.peak;
    session.CloseWindow();
    f["closed"] = session.Now().resident;
    return f;
}

double MedianOf(const std::vector<Figures>& runs, const std::string& key) {
    std::vector<double> values;
    for (const Figures& f : runs)
        values.push_back(f.at(key));
    return Median(values);
}

} // namespace

int main(int argc, char** argv) {
    const MeasurementArguments args = ParseMeasurementArguments(
        argc, argv, 3, "measure-memory [--runs N] [--full] [--program FILE]...", true, true);
    try {
        const support::TempFolder files;
        std::vector<std::pair<std::string, fs::path>> bmps{{"huge", files / "huge.bmp"}};
        if (args.full)
            bmps.emplace_back("full", files / "full.bmp");
        for (const auto& [kind, path] : bmps)
            WriteHugeBmp(path, kind == "full");
        const fs::path fits = files / "frame.fits";
        WriteFitsFrame(fits);
        std::vector<std::unique_ptr<KalvirDriver>> drivers;
        for (const std::string& program : args.programs)
            drivers.push_back(std::make_unique<KalvirDriver>(program));
        std::vector<std::map<std::string, std::vector<Figures>>> results(drivers.size());
        for (int run = 0; run < args.runs; ++run)
            for (size_t p = 0; p < drivers.size(); ++p) {
                results[p]["star"].push_back(StarRun(*drivers[p]));
                for (const auto& [kind, path] : bmps)
                    results[p][kind].push_back(HugeRun(*drivers[p], path));
                results[p]["fits"].push_back(HugeRun(*drivers[p], fits));
            }
        for (size_t p = 0; p < drivers.size(); ++p) {
            const auto& star = results[p]["star"];
            const double before = MedianOf(star, "before"), after = MedianOf(star, "after");
            std::printf("#%zu %s (median of %d runs)\n", p + 1, args.programs[p].c_str(),
                        args.runs);
            std::printf("  star field 4000 x 4000: before %.1f, after %.1f, closed %.1f MiB;"
                        " added %.1f MiB = %.2fx its pixels\n",
                        before, after, MedianOf(star, "closed"), after - before,
                        (after - before) / kStarPixels);
            for (const auto& [kind, path] : bmps) {
                const auto& huge = results[p][kind];
                std::printf("  %s BMP 16384 x 8192 x 32: before %.1f, shown %.1f, peak %.1f,"
                            " closed %.1f MiB\n",
                            kind.c_str(), MedianOf(huge, "before"), MedianOf(huge, "shown"),
                            MedianOf(huge, "peak"), MedianOf(huge, "closed"));
            }
            const auto& frame = results[p]["fits"];
            const double added = MedianOf(frame, "shown") - MedianOf(frame, "before");
            std::printf("  FITS 4000 x 4000 x 16: before %.1f, shown %.1f, peak %.1f, closed %.1f"
                        " MiB; added %.1f MiB = %.2fx its values and what shows (%.1f MiB)\n",
                        MedianOf(frame, "before"), MedianOf(frame, "shown"),
                        MedianOf(frame, "peak"), MedianOf(frame, "closed"), added,
                        added / kFitsShown, kFitsShown);
        }
        return 0;
    } catch (const std::exception& e) {
        std::cerr << "measure-memory: " << e.what() << "\n";
        return 1;
    }
}
