#include "TerminalProgress.h"

#include <chrono>
#include <cstdio>
#include <future>
#include <unistd.h>

namespace {

using namespace std::chrono_literals;

constexpr auto kQuietTime = 1s;      // pictures faster than this show nothing
constexpr auto kRefreshTime = 200ms; // between rewrites of the percentage

} // namespace

bool RunShowingProgress(StarFieldJob& job) {
    SynthesisProgress progress;
    // Nothing requests cancel, so Run always finishes.
    auto finished = std::async(std::launch::async, [&] { return job.Run(progress); });
    const bool terminal = ::isatty(STDERR_FILENO) == 1;
    const auto start = std::chrono::steady_clock::now();
    bool shown = false;
    while (finished.wait_for(kRefreshTime) != std::future_status::ready) {
        if (!terminal || std::chrono::steady_clock::now() - start < kQuietTime)
            continue;
        std::fprintf(stderr, "\rkalvir-synth: %3d%%", static_cast<int>(progress.Fraction() * 100));
        std::fflush(stderr);
        shown = true;
    }
    if (shown)
        std::fputs("\r\033[K", stderr); // back to the line's start and clear it
    return finished.get();
}
