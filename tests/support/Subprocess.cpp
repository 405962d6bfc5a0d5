#include "Subprocess.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <stdexcept>
#include <thread>

extern char** environ;

namespace support {
namespace {

constexpr milliseconds kPollStep{20};
constexpr milliseconds kTermGrace{3000};

// Descriptors the child gets as 0, 1, 2 and 3; -1 leaves the slot alone.
struct ChildFds {
    int in = -1;
    int out = -1;
    int err = -1;
    int pass = -1;
};

int OpenOrThrow(const std::filesystem::path& path, int flags) {
    const int fd = open(path.c_str(), flags | O_CLOEXEC, 0644);
    if (fd < 0)
        throw std::runtime_error("cannot open " + path.string() + ": " + std::strerror(errno));
    return fd;
}

// Makes `from` the child's descriptor `to`, without the close-on-exec flag.
void Place(int from, int to) {
    if (from < 0)
        return;
    if (from == to)
        fcntl(to, F_SETFD, 0);
    else
        dup2(from, to);
}

[[noreturn]] void ExecChild(pid_t parent, char* const* argv, char* const* envp, const char* workDir,
                            const ChildFds& fds) {
    setpgid(0, 0);
    // Dies with the test program, however that ends.
    prctl(PR_SET_PDEATHSIG, SIGKILL);
    if (getppid() != parent)
        _exit(127);
    Place(fds.in, 0);
    Place(fds.out, 1);
    Place(fds.err, 2);
    Place(fds.pass, 3);
    if (workDir[0] != '\0' && chdir(workDir) != 0)
        _exit(127);
    execvpe(argv[0], argv, envp);
    const char* reason = std::strerror(errno);
    [[maybe_unused]] auto written = write(2, reason, std::strlen(reason));
    _exit(127);
}

pid_t Launch(const std::vector<std::string>& argv, const Environment& env,
             const std::filesystem::path& workDir, const ChildFds& fds) {
    if (argv.empty())
        throw std::invalid_argument("empty command");
    std::vector<std::string> envText;
    for (const auto& [name, value] : env)
        envText.push_back(name + "=" + value);
    std::vector<char*> args;
    for (const auto& a : argv)
        args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    std::vector<char*> envp;
    for (auto& e : envText)
        envp.push_back(e.data());
    envp.push_back(nullptr);
    const std::string dir = workDir.string();

    const pid_t parent = getpid();
    const pid_t pid = fork();
    if (pid < 0)
        throw std::runtime_error(std::string("fork failed: ") + std::strerror(errno));
    if (pid == 0)
        ExecChild(parent, args.data(), envp.data(), dir.c_str(), fds);
    // Also set here, so that the group exists before anyone signals it.
    setpgid(pid, pid);
    return pid;
}

int DecodeStatus(int raw) {
    return WIFEXITED(raw) ? WEXITSTATUS(raw) : 128 + WTERMSIG(raw);
}

// Reads both pipes to their end; false when the deadline came first.
bool Drain(int outFd, int errFd, std::string& out, std::string& err, Clock::time_point deadline) {
    pollfd fds[2] = {{outFd, POLLIN, 0}, {errFd, POLLIN, 0}};
    std::string* sinks[2] = {&out, &err};
    int open = 2;
    while (open > 0) {
        const auto left = std::chrono::duration_cast<milliseconds>(deadline - Clock::now());
        if (left.count() <= 0)
            return false;
        if (poll(fds, 2, static_cast<int>(left.count())) < 0 && errno != EINTR)
            return false;
        for (int i = 0; i < 2; ++i) {
            if (fds[i].fd < 0 || fds[i].revents == 0)
                continue;
            char buffer[4096];
            const ssize_t n = read(fds[i].fd, buffer, sizeof buffer);
            if (n > 0) {
                sinks[i]->append(buffer, static_cast<std::size_t>(n));
            } else if (n == 0 || errno != EINTR) {
                fds[i].fd = -1;
                --open;
            }
        }
    }
    return true;
}

} // namespace

std::string CommandLine(const std::vector<std::string>& argv) {
    std::string text;
    for (const auto& a : argv)
        text += (text.empty() ? "" : " ") + a;
    return text;
}

std::string FileText(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

Environment CurrentEnvironment() {
    Environment env;
    for (char** e = environ; *e != nullptr; ++e) {
        const std::string entry(*e);
        const auto eq = entry.find('=');
        if (eq != std::string::npos)
            env[entry.substr(0, eq)] = entry.substr(eq + 1);
    }
    return env;
}

CommandResult RunCommand(const std::vector<std::string>& argv, const Environment& env,
                         milliseconds timeout) {
    int outPipe[2];
    int errPipe[2];
    if (pipe2(outPipe, O_CLOEXEC) != 0)
        throw std::runtime_error("pipe failed");
    if (pipe2(errPipe, O_CLOEXEC) != 0) {
        close(outPipe[0]);
        close(outPipe[1]);
        throw std::runtime_error("pipe failed");
    }
    const int devNull = OpenOrThrow("/dev/null", O_RDONLY);
    pid_t pid = -1;
    try {
        pid = Launch(argv, env, {}, {devNull, outPipe[1], errPipe[1], -1});
    } catch (...) {
        for (int fd : {outPipe[0], outPipe[1], errPipe[0], errPipe[1], devNull})
            close(fd);
        throw;
    }
    for (int fd : {outPipe[1], errPipe[1], devNull})
        close(fd);

    CommandResult result;
    const auto deadline = Clock::now() + timeout;
    const bool drained = Drain(outPipe[0], errPipe[0], result.out, result.err, deadline);
    close(outPipe[0]);
    close(errPipe[0]);
    int raw = 0;
    while (drained && Clock::now() < deadline) {
        if (waitpid(pid, &raw, WNOHANG) == pid) {
            result.status = DecodeStatus(raw);
            return result;
        }
        std::this_thread::sleep_for(kPollStep);
    }
    kill(-pid, SIGKILL);
    waitpid(pid, &raw, 0);
    throw std::runtime_error("'" + CommandLine(argv) + "' did not finish within " +
                             std::to_string(timeout.count()) + " ms");
}

Subprocess::Subprocess(const std::vector<std::string>& argv, const Environment& env,
                       const SpawnOptions& options) {
    const int log =
        options.logFile.empty() ? -1 : OpenOrThrow(options.logFile, O_WRONLY | O_CREAT | O_APPEND);
    const int devNull = OpenOrThrow("/dev/null", O_RDWR);
    const int sink = log < 0 ? devNull : log;
    try {
        pid_ = Launch(argv, env, options.workDir, {devNull, sink, sink, options.passFd});
    } catch (...) {
        close(devNull);
        if (log >= 0)
            close(log);
        throw;
    }
    close(devNull);
    if (log >= 0)
        close(log);
}

Subprocess::~Subprocess() {
    Stop();
}

bool Subprocess::Reap(int options) {
    if (status_)
        return true;
    int raw = 0;
    if (waitpid(pid_, &raw, options) != pid_)
        return false;
    status_ = DecodeStatus(raw);
    return true;
}

bool Subprocess::Running() {
    return !Reap(WNOHANG);
}

std::optional<int> Subprocess::WaitForExit(milliseconds timeout) {
    const auto deadline = Clock::now() + timeout;
    while (!Reap(WNOHANG)) {
        if (Clock::now() >= deadline)
            return std::nullopt;
        std::this_thread::sleep_for(kPollStep);
    }
    return status_;
}

void Subprocess::Stop() {
    if (pid_ <= 0 || status_)
        return;
    kill(-pid_, SIGTERM);
    if (!WaitForExit(kTermGrace)) {
        kill(-pid_, SIGKILL);
        Reap(0);
    }
}

} // namespace support
