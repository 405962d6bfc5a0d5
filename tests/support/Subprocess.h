// Child processes for the end-to-end tests: short commands whose output is
// captured (xdotool, xwininfo, ImageMagick) and long-running ones (the X
// server, the window manager, the program under test). Every child runs in a
// process group of its own and is killed when the test program dies, so a
// crashed or timed-out test leaves nothing running behind it.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace support {

using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

// Environment variables by name; the child gets exactly these.
using Environment = std::map<std::string, std::string>;
Environment CurrentEnvironment();

// The command as one line of text, for messages.
std::string CommandLine(const std::vector<std::string>& argv);
// A file's bytes; empty when it cannot be read (a log not yet written).
std::string FileText(const std::filesystem::path& path);

struct CommandResult {
    int status = -1; // exit code; 128 + signal number when killed by a signal
    std::string out;
    std::string err;
};

// Runs a command to its end and captures what it prints. A command still
// running after the timeout is killed with its group and reported as an
// exception, so no test waits forever on a stuck tool.
CommandResult RunCommand(const std::vector<std::string>& argv, const Environment& env,
                         milliseconds timeout);

struct SpawnOptions {
    std::filesystem::path workDir; // empty: the test program's own
    std::filesystem::path logFile; // standard output and error; empty: discarded
    int passFd = -1;               // handed to the child as its descriptor 3
};

// A long-running child. Stopping it (or destroying the object) ends its whole
// process group: SIGTERM first, SIGKILL if it does not end within a moment.
class Subprocess {
public:
    Subprocess(const std::vector<std::string>& argv, const Environment& env,
               const SpawnOptions& options);
    ~Subprocess();
    Subprocess(const Subprocess&) = delete;
    Subprocess& operator=(const Subprocess&) = delete;

    pid_t Pid() const { return pid_; }
    bool Running();
    // The exit status once the process has ended within the timeout.
    std::optional<int> WaitForExit(milliseconds timeout);
    void Stop();

private:
    bool Reap(int options);

    pid_t pid_ = -1;
    std::optional<int> status_;
};

} // namespace support
