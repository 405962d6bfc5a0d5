#include "SynthRun.h"

#include "support/TempFolder.h"

#include <gtest/gtest.h>

#include <pty.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>

namespace {

using support::TempFolder;

struct TerminalRun {
    int status = -1;
    std::string shown; // what the terminal received
    std::chrono::steady_clock::duration took{};
};

// Runs kalvir-synth with a terminal for its standard input, output and error.
TerminalRun RunOnTerminal(const std::vector<std::string>& args) {
    std::vector<std::string> argv{KALVIR_SYNTH};
    argv.insert(argv.end(), args.begin(), args.end());
    std::vector<char*> pointers;
    for (std::string& arg : argv)
        pointers.push_back(arg.data());
    pointers.push_back(nullptr);

    TerminalRun run;
    const auto start = std::chrono::steady_clock::now();
    int terminal = -1;
    const pid_t pid = ::forkpty(&terminal, nullptr, nullptr, nullptr);
    if (pid < 0)
        throw std::runtime_error("forkpty failed");
    if (pid == 0) {
        ::execv(pointers[0], pointers.data());
        ::_exit(127);
    }
    char buffer[4096];
    for (;;) {
        const ssize_t n = ::read(terminal, buffer, sizeof buffer);
        if (n > 0)
            run.shown.append(buffer, static_cast<size_t>(n));
        else if (n == 0 || errno != EINTR)
            break; // EIO once the child has closed the terminal
    }
    ::close(terminal);
    int raw = 0;
    ::waitpid(pid, &raw, 0);
    run.took = std::chrono::steady_clock::now() - start;
    run.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
    return run;
}

// A picture that takes a few seconds: large stamps from a long focal length.
const std::vector<std::string> kSlowSettings{"-X", "1000",   "-Y", "1000",
                                             "-M", "200000", "-F", "20000"};

TEST(Progress, ShownOnATerminalForSlowPicturesOnly) {
    const TempFolder folder;
    std::vector<std::string> args = kSlowSettings;
    args.insert(args.end(), {"-o", folder / "slow.bmp"});
    const TerminalRun slow = RunOnTerminal(args);
    ASSERT_EQ(slow.status, 0) << slow.shown;
    // The tool times the stars alone, this the whole run, which adds well
    // under a second here: only a clear case is judged.
    if (slow.took >= std::chrono::seconds(2)) {
        EXPECT_NE(slow.shown.find("kalvir-synth: "), std::string::npos) << slow.shown;
        EXPECT_NE(slow.shown.find("%"), std::string::npos) << slow.shown;
        EXPECT_TRUE(slow.shown.ends_with("\r\033[K")) << slow.shown; // the line is cleared
    }

    const TerminalRun fast = RunOnTerminal({"-X", "100", "-Y", "100", "-o", folder / "fast.bmp"});
    EXPECT_EQ(fast.status, 0);
    EXPECT_EQ(fast.shown, "");

    // Not a terminal: nothing, however long it takes.
    const support::CommandResult piped = synthtest::RunSynth(args);
    EXPECT_EQ(piped.status, 0);
    EXPECT_EQ(piped.err, "");
}

} // namespace
