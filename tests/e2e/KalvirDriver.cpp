#include "KalvirDriver.h"

#include <stdlib.h>

#include <algorithm>
#include <fstream>
#include <iostream>
#include <sstream>
#include <stdexcept>
#include <thread>

namespace fs = std::filesystem;

namespace e2e {
namespace {

// The speed bar's height.
constexpr int kSpeedBarHeight = 33;

constexpr Rgb kWhite{255, 255, 255};
constexpr Rgb kSkyGrey{30, 30, 30}; // a star field's background level

std::string Describe(const Rect& r) {
    std::ostringstream text;
    PrintTo(r, &text);
    return text.str();
}

// Settings of the developer's own session that must not reach the private
// desktop or the program.
const char* const kSessionVariables[] = {
    "DISPLAY",         "WAYLAND_DISPLAY", "XAUTHORITY",     "DBUS_SESSION_BUS_ADDRESS",
    "SESSION_MANAGER", "XDG_CONFIG_HOME", "XDG_CACHE_HOME", "XDG_DATA_HOME",
    "XDG_SESSION_TYPE"};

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

// Relative to the speed bar's top left.
Point SpeedBarSpot(SpeedBarControl control) {
    switch (control) {
    case SpeedBarControl::Open:
        return {18, 16};
    case SpeedBarControl::Save:
        return {42, 16};
    case SpeedBarControl::ZoomIn:
        return {88, 16};
    case SpeedBarControl::ZoomOut:
        return {104, 16};
    case SpeedBarControl::ZoomBox:
        return {144, 16};
    case SpeedBarControl::Star:
        return {220, 16};
    case SpeedBarControl::Camera:
        return {320, 16};
    case SpeedBarControl::Readout: // near the start of its text
        return {362, 16};
    }
    throw std::invalid_argument("no such speed-bar control");
}

// The middles of the settings dialog's controls in its client area: each
// control's own bounds plus those of its group box.
Point SettingsSpot(SettingsControl control) {
    switch (control) {
    case SettingsControl::X:
        return {124, 42};
    case SettingsControl::Y:
        return {204, 42};
    case SettingsControl::PixelSize:
        return {120, 66};
    case SettingsControl::Binning:
        return {132, 90};
    case SettingsControl::Aperture:
        return {124, 146};
    case SettingsControl::FocalLength:
        return {124, 170};
    case SettingsControl::Seeing:
        return {120, 226};
    case SettingsControl::Density:
        return {124, 274};
    case SettingsControl::Cancel:
        return {80, 316};
    case SettingsControl::Create:
        return {176, 316};
    }
    throw std::invalid_argument("no such settings control");
}

KalvirDriver::KalvirDriver(fs::path program) : programPath_(std::move(program)) {
    sandbox_ = std::make_unique<support::TempFolder>();
    const fs::path home = sandbox_->Path() / "home";
    const fs::path runtime = sandbox_->Path() / "runtime";
    for (const auto& dir : {home, runtime})
        fs::create_directories(dir);
    fs::permissions(runtime, fs::perms::owner_all, fs::perm_options::replace);
    EndProgram();

    Environment base = CurrentEnvironment();
    for (const char* name : kSessionVariables)
        base.erase(name);
    base["HOME"] = home.string();
    base["XDG_RUNTIME_DIR"] = runtime.string();
    programEnvironment = ProgramEnvironment(base);
    desktop_ = std::make_unique<Desktop>(base, sandbox_->Path());
}

KalvirDriver::~KalvirDriver() {
    program_.reset();
    screen_.reset();
    desktop_.reset();
    sandbox_.reset();
}

void KalvirDriver::EndProgram() {
    program_.reset();
    speedBar_.reset();
    frameGeometry_.reset();
    folder_ = sandbox_->Path() / "folder";
    fs::remove_all(folder_);
    fs::create_directories(folder_);
}

pid_t KalvirDriver::ProgramPid() const {
    if (!program_)
        throw std::logic_error("the program was not started");
    return program_->Pid();
}

void KalvirDriver::ReportFailure(const std::string& name) {
    if (desktop_) {
        try {
            desktop_->Screenshot(ShotPath("failed-" + name + ".png"));
        } catch (const std::exception& e) {
            std::cerr << "no screenshot: " << e.what() << "\n";
        }
    }
    for (const char* log : {"kalvir.log", "openbox.log", "xvfb.log"}) {
        const std::string text = FileText(sandbox_->Path() / log);
        if (!text.empty())
            std::cerr << "--- " << log << " ---\n" << text << "\n";
    }
}

void KalvirDriver::StartProgram() {
    if (program_)
        throw std::logic_error("the program is already running");
    program_ = std::make_unique<Subprocess>(
        std::vector<std::string>{programPath_.string()},
        desktop_->ClientEnvironment(programEnvironment),
        SpawnOptions{.workDir = folder_, .logFile = sandbox_->Path() / "kalvir.log"});
    frame_ = WaitForWindow("KALVIR", kStartTimeout);
}

void KalvirDriver::CloseFrame() {
    desktop_->Key(frame_, "alt+F4");
}

std::optional<int> KalvirDriver::WaitForExit(milliseconds timeout) {
    if (!program_)
        throw std::logic_error("the program was not started");
    return program_->WaitForExit(timeout);
}

template <class Condition>
void KalvirDriver::PollUntil(Condition done, milliseconds timeout, const std::string& what) {
    const auto deadline = Clock::now() + timeout;
    while (!done()) {
        if (program_ && !program_->Running())
            throw std::runtime_error("the program ended with status " +
                                     std::to_string(*program_->WaitForExit(milliseconds{0})) +
                                     " while waiting for " + what);
        if (Clock::now() >= deadline)
            throw std::runtime_error("gave up after " + std::to_string(timeout.count()) +
                                     " ms waiting for " + what);
        std::this_thread::sleep_for(pollStep);
    }
}

Window KalvirDriver::WaitForWindow(const std::string& title, milliseconds timeout) {
    std::optional<Window> found;
    PollUntil([&] { return (found = desktop_->FindWindow(title)).has_value(); }, timeout,
              "window \"" + title + "\" to appear");
    return *found;
}

void KalvirDriver::WaitUntilGone(const std::string& title, milliseconds timeout) {
    PollUntil([&] { return desktop_->FindWindows(title).empty(); }, timeout,
              "window \"" + title + "\" to go away");
}

Window KalvirDriver::WaitUntilActive(const std::string& title, milliseconds timeout) {
    std::optional<Window> active;
    PollUntil(
        [&] {
            active = desktop_->ActiveWindow();
            return active && desktop_->Title(*active) == title;
        },
        timeout, "window \"" + title + "\" to become active");
    return *active;
}

void KalvirDriver::WriteFile(const std::string& name, const std::string& bytes) const {
    std::ofstream out(folder_ / name, std::ios::binary);
    out << bytes;
    if (!out)
        throw std::runtime_error("cannot write " + name);
}

std::string KalvirDriver::ReadFile(const std::string& name) const {
    if (!fs::is_regular_file(folder_ / name))
        throw std::runtime_error(name + " is not in the program's folder");
    return FileText(folder_ / name);
}

std::vector<std::string> KalvirDriver::FolderContents() const {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder_))
        names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

// The speed bar begins with a bevel across the frame, a dark line over a
// white one: the first all-white row of the client area is its second row.
// The zoom box, a white field, then confirms the place. Looked for until
// the frame shows it.
Rect KalvirDriver::SpeedBar() {
    if (speedBar_)
        return *speedBar_;
    const auto find = [&]() -> std::optional<Rect> {
        const ScreenPicture frame = Grab(FrameGeometry());
        for (int y = 1; y < frame.Height(); ++y) {
            const Rect white = frame.Extent(kWhite, {0, y, frame.Width(), 1});
            if (white.width < frame.Width() * 9 / 10)
                continue;
            const Rect bar{0, y - 1, frame.Width(), kSpeedBarHeight};
            const Point box = SpeedBarSpot(SpeedBarControl::ZoomBox);
            // Right of the middle, where no text of the box reaches.
            if (frame.At(bar.x + box.x + 22, bar.y + box.y) != kWhite)
                return std::nullopt;
            return bar;
        }
        return std::nullopt;
    };
    PollUntil([&] { return (speedBar_ = find()).has_value(); }, kWindowTimeout,
              "the speed bar with its zoom box in the frame");
    return *speedBar_;
}

ScreenPicture KalvirDriver::Grab(Rect area) {
    if (!screen_)
        screen_ = std::make_unique<ScreenReader>(desktop_->Display());
    return screen_->Grab(area);
}

void KalvirDriver::ClickSpeedBar(SpeedBarControl control) {
    const Rect bar = SpeedBar();
    const Point spot = SpeedBarSpot(control);
    desktop_->Click(frame_, bar.x + spot.x, bar.y + spot.y);
}

// The clipboard's time stamp changes once the program has copied, so an old
// text is never taken for the new one.
std::string KalvirDriver::ZoomBoxText() {
    const auto before = desktop_->ClipboardStamp();
    ClickSpeedBar(SpeedBarControl::ZoomBox);
    desktop_->Key(frame_, "ctrl+a ctrl+c");
    PollUntil(
        [&] {
            const auto stamp = desktop_->ClipboardStamp();
            return stamp && stamp != before;
        },
        kWindowTimeout, "the zoom box's text on the clipboard");
    return desktop_->ClipboardText().value_or("");
}

std::string KalvirDriver::ReadoutAt(Point spot) {
    desktop_->PointAt(frame_, spot.x, spot.y);
    const auto before = desktop_->ClipboardStamp();
    ClickSpeedBar(SpeedBarControl::Readout);
    desktop_->Key(frame_, "ctrl+a ctrl+c");
    PollUntil(
        [&] {
            const auto stamp = desktop_->ClipboardStamp();
            return stamp && stamp != before;
        },
        kWindowTimeout, "the readout's text on the clipboard");
    return desktop_->ClipboardText().value_or("");
}

Window KalvirDriver::OpenSettingsDialog() {
    ClickSpeedBar(SpeedBarControl::Star);
    return WaitForWindow("設定");
}

void KalvirDriver::SetField(Window dialog, SettingsControl field, const std::string& text) {
    const Point spot = SettingsSpot(field);
    desktop_->Click(dialog, spot.x, spot.y);
    desktop_->Key(dialog, "ctrl+a BackSpace");
    if (!text.empty())
        desktop_->Type(dialog, text);
}

// A click opens the list; its keys then go to the list, which is shown
// before the program reads them.
void KalvirDriver::PickBinning(Window dialog, int factor) {
    const Point spot = SettingsSpot(SettingsControl::Binning);
    desktop_->Click(dialog, spot.x, spot.y);
    std::string keys = "Home";
    for (int i = 1; i < factor; ++i)
        keys += " Down";
    desktop_->Key(dialog, keys + " Return");
}

void KalvirDriver::ClickSettings(Window dialog, SettingsControl control) {
    const Point spot = SettingsSpot(control);
    desktop_->Click(dialog, spot.x, spot.y);
}

void KalvirDriver::PressDialogButton(Window dialog, SettingsControl button) {
    ClickSettings(dialog, button);
    WaitUntilGone("設定");
}

// The file name field has the focus when the dialog opens; the file type
// list follows it in the tab order.
void KalvirDriver::ChooseFile(const std::string& title, const fs::path& path, int typeEntry) {
    const Window dialog = WaitForWindow(title);
    if (typeEntry > 1) {
        std::string keys = "Tab Home";
        for (int i = 1; i < typeEntry; ++i)
            keys += " Down";
        desktop_->Key(dialog, keys + " shift+Tab");
    }
    desktop_->Key(dialog, "ctrl+a BackSpace");
    desktop_->Type(dialog, path.string());
    desktop_->Key(dialog, "Return");
    WaitUntilGone(title);
}

ScreenPicture KalvirDriver::LookAtFrame(const std::string& name) {
    const fs::path picture = name.empty() ? sandbox_->Path() / "frame.png" : ShotPath(name);
    desktop_->Screenshot(frame_, picture);
    return ScreenPicture::Load(picture);
}

Rect KalvirDriver::DocumentArea() {
    const Rect bar = SpeedBar();
    const Rect frame = desktop_->Geometry(frame_);
    const int top = bar.y + bar.height;
    return {0, top, frame.width, frame.height - top};
}

Rect KalvirDriver::ShownExtent(Rgb colour) {
    const Rect area = DocumentArea();
    return LookAtFrame().Extent(colour, area);
}

Rect KalvirDriver::WaitUntilShown(Rgb colour, int width, int height, milliseconds timeout) {
    Rect shown;
    try {
        PollUntil(
            [&] {
                shown = ShownExtent(colour);
                return shown.width == width && shown.height == height;
            },
            timeout, "a picture of " + std::to_string(width) + " x " + std::to_string(height));
    } catch (const std::runtime_error& e) {
        throw std::runtime_error(std::string(e.what()) + "; last seen " + Describe(shown));
    }
    return shown;
}

void KalvirDriver::WaitUntilNoDocumentWindow() {
    const Rect area = DocumentArea();
    PollUntil([&] { return LookAtFrame().ExtentOtherThan(kFrameGrey, area) == Rect{}; },
              kWindowTimeout, "every document window to close");
}

Rect KalvirDriver::FrameGeometry() {
    if (!frameGeometry_)
        frameGeometry_ = desktop_->Geometry(frame_);
    return *frameGeometry_;
}

Point KalvirDriver::OnScreen(SpeedBarControl control) {
    const Rect frame = FrameGeometry();
    const Rect bar = SpeedBar();
    const Point spot = SpeedBarSpot(control);
    return {frame.x + bar.x + spot.x, frame.y + bar.y + spot.y};
}

Point KalvirDriver::OnScreen(Window dialog, SettingsControl control) {
    const Rect area = desktop_->Geometry(dialog);
    const Point spot = SettingsSpot(control);
    return {area.x + spot.x, area.y + spot.y};
}

void KalvirDriver::WaitUntilPainted(milliseconds timeout) {
    const Rect frame = FrameGeometry();
    const Rect middle{frame.x + frame.width / 2, frame.y + frame.height / 2, 1, 1};
    PollUntil([&] { return Grab(middle).At(0, 0) == kFrameGrey; }, timeout, "the frame's grey");
}

void KalvirDriver::WaitUntilSkyShown(milliseconds timeout) {
    const Rect frame = FrameGeometry();
    const Rect bar = SpeedBar();
    const Rect spot{frame.x + bar.x + 40, frame.y + bar.y + bar.height + 60, 24, 24};
    PollUntil([&] { return Grab(spot).Extent(kSkyGrey).width > 0; }, timeout, "the star field");
}

void KalvirDriver::WaitUntil(const std::function<bool()>& done, const std::string& what,
                             milliseconds timeout) {
    PollUntil(done, timeout, what);
}

std::string KalvirDriver::WaitForFile(const std::string& name, milliseconds timeout) {
    try {
        PollUntil([&] { return fs::is_regular_file(folder_ / name); }, timeout,
                  name + " to be written");
    } catch (const std::runtime_error& e) {
        std::string found;
        for (const auto& entry : FolderContents())
            found += " " + entry;
        throw std::runtime_error(std::string(e.what()) + "; the folder holds:" + found);
    }
    return ReadFile(name);
}

fs::path KalvirDriver::ShotPath(const std::string& name) {
    return fs::path(KALVIR_E2E_SHOTS) / name;
}

} // namespace e2e
