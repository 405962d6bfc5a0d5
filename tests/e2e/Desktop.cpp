#include "Desktop.h"

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <sstream>
#include <stdexcept>
#include <thread>

namespace e2e {
namespace {

constexpr milliseconds kStartTimeout{20000};
constexpr milliseconds kActivateTimeout{5000};
constexpr milliseconds kPollStep{50};
constexpr milliseconds kSettleTimeout{3000};
// Pause between the keys xdotool presses, so that Qt sees each on its own.
const std::string kKeyDelayMs = "20";

std::string Hex(Window window) {
    std::ostringstream text;
    text << "0x" << std::hex << window.id;
    return text.str();
}

std::string LogTail(const std::filesystem::path& log) {
    const std::string text = FileText(log);
    constexpr std::size_t keep = 2000;
    return text.size() > keep ? text.substr(text.size() - keep) : text;
}

// xdotool matches titles with case-insensitive extended regular expressions.
std::string ExactPattern(const std::string& title) {
    std::string pattern = "^";
    for (char c : title) {
        if (std::string_view(".[]{}()\\*+?^$|").find(c) != std::string_view::npos)
            pattern += '\\';
        pattern += c;
    }
    return pattern + "$";
}

std::vector<std::string> Words(const std::string& text) {
    std::istringstream in(text);
    std::vector<std::string> words;
    for (std::string word; in >> word;)
        words.push_back(word);
    return words;
}

int FieldAfter(const std::string& text, const std::string& label) {
    const auto at = text.find(label);
    if (at == std::string::npos)
        throw std::runtime_error("xwininfo printed no '" + label + "'");
    return std::stoi(text.substr(at + label.size()));
}

Rect ClipToScreen(Rect r) {
    const int left = std::max(r.x, 0);
    const int top = std::max(r.y, 0);
    const int right = std::min(r.x + r.width, kScreenWidth);
    const int bottom = std::min(r.y + r.height, kScreenHeight);
    return {left, top, std::max(right - left, 0), std::max(bottom - top, 0)};
}

} // namespace

Desktop::Desktop(const Environment& base, const std::filesystem::path& logDir) : env_(base) {
    StartServer(logDir);
    env_["DISPLAY"] = display_;
    StartWindowManager(logDir);
}

Desktop::~Desktop() {
    clipboardOwner_.reset();
    windowManager_.reset();
    server_.reset();
}

Environment Desktop::ClientEnvironment(Environment env) const {
    env["DISPLAY"] = display_;
    return env;
}

// Xvfb picks the first display it can lock and writes its number to the
// descriptor given with -displayfd. It removes lock files whose process is
// gone, so a crashed earlier run does not block this one, and skips displays
// that another server holds.
void Desktop::StartServer(const std::filesystem::path& logDir) {
    int pipeFds[2];
    if (pipe2(pipeFds, O_CLOEXEC) != 0)
        throw std::runtime_error("pipe failed");
    const auto log = logDir / "xvfb.log";
    try {
        server_ = std::make_unique<Subprocess>(
            std::vector<std::string>{"Xvfb", "-displayfd", "3", "-screen", "0",
                                     std::to_string(kScreenWidth) + "x" +
                                         std::to_string(kScreenHeight) + "x24",
                                     "-nolisten", "tcp"},
            env_, SpawnOptions{.workDir = {}, .logFile = log, .passFd = pipeFds[1]});
    } catch (...) {
        close(pipeFds[0]);
        close(pipeFds[1]);
        throw;
    }
    close(pipeFds[1]);

    std::string number;
    const auto deadline = Clock::now() + kStartTimeout;
    pollfd reader{pipeFds[0], POLLIN, 0};
    while (number.find('\n') == std::string::npos && Clock::now() < deadline) {
        if (poll(&reader, 1, static_cast<int>(kPollStep.count())) <= 0)
            continue;
        char buffer[16];
        const ssize_t n = read(pipeFds[0], buffer, sizeof buffer);
        if (n <= 0)
            break;
        number.append(buffer, static_cast<std::size_t>(n));
    }
    close(pipeFds[0]);
    if (number.find('\n') == std::string::npos)
        throw std::runtime_error("Xvfb did not start:\n" + LogTail(log));
    display_ = ":" + number.substr(0, number.find('\n'));
}

// Openbox announces itself on the root window once it manages the screen.
// The first key that XTEST presses switches the server's keyboard to XTEST's
// own device, and openbox then drops and renews its key grabs; a window-manager
// key such as Alt+F4 pressed in that moment would reach the program instead.
// So one harmless key goes first, before any program runs.
void Desktop::StartWindowManager(const std::filesystem::path& logDir) {
    const auto log = logDir / "openbox.log";
    windowManager_ =
        std::make_unique<Subprocess>(std::vector<std::string>{"openbox", "--sm-disable"}, env_,
                                     SpawnOptions{.workDir = {}, .logFile = log});
    const auto deadline = Clock::now() + kStartTimeout;
    while (Clock::now() < deadline && windowManager_->Running()) {
        const auto check = Tool({"xprop", "-root", "_NET_SUPPORTING_WM_CHECK"});
        if (check.status == 0 && check.out.find("window id") != std::string::npos) {
            CheckedTool({"xdotool", "key", "shift"});
            return;
        }
        std::this_thread::sleep_for(kPollStep);
    }
    throw std::runtime_error("openbox did not start:\n" + LogTail(log));
}

CommandResult Desktop::Tool(const std::vector<std::string>& argv) {
    CommandResult result = RunCommand(argv, env_, kToolTimeout);
    if (result.status == 127)
        throw std::runtime_error("cannot run " + argv.front() + ": " + result.err);
    return result;
}

std::string Desktop::CheckedTool(const std::vector<std::string>& argv) {
    CommandResult result = Tool(argv);
    if (result.status != 0) {
        throw std::runtime_error("'" + CommandLine(argv) + "' failed with status " +
                                 std::to_string(result.status) + ": " + result.err);
    }
    return result.out;
}

std::optional<std::string> Desktop::Title(Window window) {
    const auto result = Tool({"xdotool", "getwindowname", std::to_string(window.id)});
    if (result.status != 0)
        return std::nullopt;
    std::string title = result.out;
    if (!title.empty() && title.back() == '\n')
        title.pop_back();
    return title;
}

// A search fails outright when a window vanishes while xdotool looks at it;
// that counts as finding nothing this time, and the caller polls again.
std::vector<Window> Desktop::FindWindows(const std::string& title) {
    const auto found = Tool({"xdotool", "search", "--onlyvisible", "--name", ExactPattern(title)});
    std::vector<Window> windows;
    if (found.status != 0)
        return windows;
    for (const auto& word : Words(found.out)) {
        const Window window{std::stoul(word)};
        if (Title(window) == title)
            windows.push_back(window);
    }
    return windows;
}

std::optional<Window> Desktop::FindWindow(const std::string& title) {
    const auto windows = FindWindows(title);
    if (windows.empty())
        return std::nullopt;
    return windows.front();
}

std::optional<Window> Desktop::ActiveWindow() {
    const auto result = Tool({"xdotool", "getactivewindow"});
    if (result.status != 0 || result.out.empty())
        return std::nullopt;
    return Window{std::stoul(result.out)};
}

// xwininfo, not xdotool: xdotool 3.20160805 counts the decoration's offset
// twice under a reparenting window manager.
Rect Desktop::Geometry(Window window) {
    const std::string info = CheckedTool({"xwininfo", "-id", std::to_string(window.id)});
    return {FieldAfter(info, "Absolute upper-left X:"), FieldAfter(info, "Absolute upper-left Y:"),
            FieldAfter(info, "Width:"), FieldAfter(info, "Height:")};
}

// Openbox puts the sizes of its frame on the client window as left, right,
// top and bottom.
Rect Desktop::OuterGeometry(Window window) {
    const Rect inner = Geometry(window);
    const std::string extents =
        CheckedTool({"xprop", "-id", std::to_string(window.id), "_NET_FRAME_EXTENTS"});
    const auto at = extents.find('=');
    std::istringstream sizes(at == std::string::npos ? "" : extents.substr(at + 1));
    int left = 0, right = 0, top = 0, bottom = 0;
    char comma = 0;
    if (!(sizes >> left >> comma >> right >> comma >> top >> comma >> bottom))
        throw std::runtime_error("window " + Hex(window) + " has no frame extents: " + extents);
    return {inner.x - left, inner.y - top, inner.width + left + right, inner.height + top + bottom};
}

void Desktop::Activate(Window window) {
    if (ActiveWindow() == window)
        return;
    int status = -1;
    try {
        status = RunCommand({"xdotool", "windowactivate", "--sync", std::to_string(window.id)},
                            env_, kActivateTimeout)
                     .status;
    } catch (const std::runtime_error&) {
        // Timed out: the window manager activated another window instead.
    }
    if (status != 0)
        throw std::runtime_error("the window manager did not activate window " + Hex(window));
}

void Desktop::Key(Window window, const std::string& keys) {
    Activate(window);
    std::vector<std::string> argv{"xdotool", "key", "--delay", kKeyDelayMs};
    for (const auto& key : Words(keys))
        argv.push_back(key);
    CheckedTool(argv);
}

void Desktop::Type(Window window, const std::string& text) {
    Activate(window);
    CheckedTool({"xdotool", "type", "--delay", kKeyDelayMs, "--", text});
}

// xclip keeps the clipboard for as long as it runs; the paste waits until
// it holds the text.
void Desktop::Paste(Window window, const std::filesystem::path& text) {
    clipboardOwner_ = std::make_unique<Subprocess>(
        std::vector<std::string>{"xclip", "-quiet", "-selection", "clipboard", "-i", text.string()},
        env_, SpawnOptions{});
    const std::string expected = FileText(text);
    const auto deadline = Clock::now() + kStartTimeout;
    while (ClipboardText() != expected) {
        if (Clock::now() >= deadline)
            throw std::runtime_error("xclip did not take the clipboard");
        std::this_thread::sleep_for(kPollStep);
    }
    Key(window, "ctrl+v");
}

// "mousemove --sync" waits for the pointer to move, so it would wait forever
// when the pointer is there already: a second click at the same place.
void Desktop::PointAt(Window window, int x, int y) {
    const Rect area = Geometry(window);
    const std::string atX = std::to_string(area.x + x);
    const std::string atY = std::to_string(area.y + y);
    const std::string pointer = CheckedTool({"xdotool", "getmouselocation"});
    if (!pointer.starts_with("x:" + atX + " y:" + atY + " "))
        CheckedTool({"xdotool", "mousemove", "--sync", atX, atY});
}

void Desktop::Click(Window window, int x, int y, int button) {
    PointAt(window, x, y);
    CheckedTool({"xdotool", "click", std::to_string(button)});
}

// Well within the double-click interval of toolkits (400 ms in Qt).
void Desktop::DoubleClick(Window window, int x, int y) {
    PointAt(window, x, y);
    CheckedTool({"xdotool", "click", "--repeat", "2", "--delay", "80", "1"});
}

void Desktop::ClickAt(Point screen) {
    CheckedTool({"xdotool", "mousemove", "--sync", std::to_string(screen.x),
                 std::to_string(screen.y), "click", "1"});
}

void Desktop::Screenshot(const std::filesystem::path& picture) {
    Screenshot(Rect{0, 0, kScreenWidth, kScreenHeight}, picture);
}

void Desktop::Screenshot(Window window, const std::filesystem::path& picture) {
    Screenshot(Geometry(window), picture);
}

// Shoots until two pictures in a row are the same, so that a window that
// has just been mapped is painted in full; after kSettleTimeout the last
// picture stands. Date chunks are left out, so equal pixels give equal files.
void Desktop::Screenshot(Rect area, const std::filesystem::path& picture) {
    const Rect r = ClipToScreen(area);
    std::filesystem::create_directories(picture.parent_path());
    const std::vector<std::string> argv{"import",
                                        "-silent",
                                        "-window",
                                        "root",
                                        "-crop",
                                        std::to_string(r.width) + "x" + std::to_string(r.height) +
                                            "+" + std::to_string(r.x) + "+" + std::to_string(r.y),
                                        "+repage",
                                        "-define",
                                        "png:exclude-chunks=date,time",
                                        picture.string()};
    const auto deadline = Clock::now() + kSettleTimeout;
    std::string previous;
    for (;;) {
        CheckedTool(argv);
        std::string current = FileText(picture);
        if (current == previous || Clock::now() >= deadline)
            return;
        previous = std::move(current);
    }
}

std::optional<std::string> Desktop::ClipboardText() {
    const auto result = Tool({"xclip", "-o", "-selection", "clipboard"});
    if (result.status != 0)
        return std::nullopt;
    return result.out;
}

std::optional<std::string> Desktop::ClipboardStamp() {
    const auto result = Tool({"xclip", "-o", "-selection", "clipboard", "-t", "TIMESTAMP"});
    if (result.status != 0)
        return std::nullopt;
    return result.out;
}

int Desktop::ColourCount(const std::filesystem::path& picture) {
    return std::stoi(CheckedTool({"identify", "-format", "%k", picture.string()}));
}

} // namespace e2e
