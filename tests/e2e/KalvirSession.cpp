#include "KalvirSession.h"

#include <stdlib.h>

#include <algorithm>
#include <fstream>
#include <iostream>
#include <stdexcept>
#include <thread>

namespace fs = std::filesystem;

namespace e2e {
namespace {

constexpr milliseconds kPollStep{50};

// Settings of the developer's own session that must not reach the private
// desktop or the program.
const char* const kSessionVariables[] = {
    "DISPLAY",         "WAYLAND_DISPLAY", "XAUTHORITY",     "DBUS_SESSION_BUS_ADDRESS",
    "SESSION_MANAGER", "XDG_CONFIG_HOME", "XDG_CACHE_HOME", "XDG_DATA_HOME",
    "XDG_SESSION_TYPE"};

fs::path MakeSandbox() {
    std::string pattern = (fs::temp_directory_path() / "kalvir-e2e-XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr)
        throw std::runtime_error("cannot create a folder in " + fs::temp_directory_path().string());
    return pattern;
}

// The program sees a plain UTF-8 locale and the X platform, whatever the test
// runner's own settings for Qt are.
Environment ProgramEnvironment(Environment env) {
    std::erase_if(env, [](const auto& entry) { return entry.first.starts_with("QT_"); });
    env["QT_QPA_PLATFORM"] = "xcb";
    env["LC_ALL"] = "C.UTF-8";
    env["NO_AT_BRIDGE"] = "1";
    return env;
}

} // namespace

void KalvirSession::SetUp() {
    sandbox_ = MakeSandbox();
    folder_ = sandbox_ / "folder";
    const fs::path home = sandbox_ / "home";
    const fs::path runtime = sandbox_ / "runtime";
    for (const auto& dir : {folder_, home, runtime})
        fs::create_directories(dir);
    fs::permissions(runtime, fs::perms::owner_all, fs::perm_options::replace);

    Environment base = CurrentEnvironment();
    for (const char* name : kSessionVariables)
        base.erase(name);
    base["HOME"] = home.string();
    base["XDG_RUNTIME_DIR"] = runtime.string();
    programEnvironment = ProgramEnvironment(base);
    desktop_ = std::make_unique<Desktop>(base, sandbox_);
}

void KalvirSession::TearDown() {
    if (HasFailure())
        ReportFailure();
    program_.reset();
    desktop_.reset();
    std::error_code ignored;
    if (!sandbox_.empty())
        fs::remove_all(sandbox_, ignored);
}

void KalvirSession::ReportFailure() {
    const auto* test = ::testing::UnitTest::GetInstance()->current_test_info();
    const std::string name = std::string(test->test_suite_name()) + "." + test->name();
    if (desktop_) {
        try {
            desktop_->Screenshot(ShotPath("failed-" + name + ".png"));
        } catch (const std::exception& e) {
            std::cerr << "no screenshot: " << e.what() << "\n";
        }
    }
    for (const char* log : {"kalvir.log", "openbox.log", "xvfb.log"}) {
        const std::string text = FileText(sandbox_ / log);
        if (!text.empty())
            std::cerr << "--- " << log << " ---\n" << text << "\n";
    }
}

void KalvirSession::StartProgram() {
    if (program_)
        throw std::logic_error("the program is already running");
    program_ = std::make_unique<Subprocess>(
        std::vector<std::string>{KALVIR_PROGRAM}, desktop_->ClientEnvironment(programEnvironment),
        SpawnOptions{.workDir = folder_, .logFile = sandbox_ / "kalvir.log"});
    frame_ = WaitForWindow("KALVIR", kStartTimeout);
}

void KalvirSession::CloseFrame() {
    desktop_->Key(frame_, "alt+F4");
}

std::optional<int> KalvirSession::WaitForExit(milliseconds timeout) {
    if (!program_)
        throw std::logic_error("the program was not started");
    return program_->WaitForExit(timeout);
}

template <class Condition>
void KalvirSession::PollUntil(Condition done, milliseconds timeout, const std::string& what) {
    const auto deadline = Clock::now() + timeout;
    while (!done()) {
        if (program_ && !program_->Running())
            throw std::runtime_error("the program ended with status " +
                                     std::to_string(*program_->WaitForExit(milliseconds{0})) +
                                     " while waiting for " + what);
        if (Clock::now() >= deadline)
            throw std::runtime_error("gave up after " + std::to_string(timeout.count()) +
                                     " ms waiting for " + what);
        std::this_thread::sleep_for(kPollStep);
    }
}

Window KalvirSession::WaitForWindow(const std::string& title, milliseconds timeout) {
    std::optional<Window> found;
    PollUntil([&] { return (found = desktop_->FindWindow(title)).has_value(); }, timeout,
              "window \"" + title + "\" to appear");
    return *found;
}

void KalvirSession::WaitUntilGone(const std::string& title, milliseconds timeout) {
    PollUntil([&] { return desktop_->FindWindows(title).empty(); }, timeout,
              "window \"" + title + "\" to go away");
}

Window KalvirSession::WaitUntilActive(const std::string& title, milliseconds timeout) {
    std::optional<Window> active;
    PollUntil(
        [&] {
            active = desktop_->ActiveWindow();
            return active && desktop_->Title(*active) == title;
        },
        timeout, "window \"" + title + "\" to become active");
    return *active;
}

void KalvirSession::WriteFile(const std::string& name, const std::string& bytes) const {
    std::ofstream out(folder_ / name, std::ios::binary);
    out << bytes;
    if (!out)
        throw std::runtime_error("cannot write " + name);
}

std::string KalvirSession::ReadFile(const std::string& name) const {
    if (!fs::is_regular_file(folder_ / name))
        throw std::runtime_error(name + " is not in the program's folder");
    return FileText(folder_ / name);
}

std::vector<std::string> KalvirSession::FolderContents() const {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder_))
        names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

fs::path KalvirSession::ShotPath(const std::string& name) {
    return fs::path(KALVIR_E2E_SHOTS) / name;
}

} // namespace e2e
