// A private X desktop for the end-to-end tests: an Xvfb server on a free
// display with the openbox window manager, and what a user does on it (keys,
// typing, clicks) plus what the tests need to look at it (windows by title,
// their geometry, screenshots, the clipboard), all through xdotool, xwininfo,
// xprop, xclip and ImageMagick.
//
// Keys go through the XTEST extension to the window that has the input focus,
// as a real keyboard's would, after the target window has been activated by
// the window manager. Keys sent straight to a window (XSendEvent) are not
// used: Qt hands key events to the window it believes is focused, whatever
// window they were sent to, which made them land in the wrong place.
#pragma once

#include "support/Subprocess.h"

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace e2e {

// The child processes of the shared test support, by their short names.
using std::chrono::milliseconds;
using support::Clock;
using support::CommandLine;
using support::CommandResult;
using support::CurrentEnvironment;
using support::Environment;
using support::FileText;
using support::RunCommand;
using support::SpawnOptions;
using support::Subprocess;

constexpr int kScreenWidth = 1280;
constexpr int kScreenHeight = 1024;
// Longest a single tool invocation (xdotool, xwininfo, import) may take.
constexpr milliseconds kToolTimeout{10000};

struct Window {
    unsigned long id = 0;
    bool operator==(const Window&) const = default;
};

struct Point {
    int x = 0;
    int y = 0;
};

// Screen coordinates of a window's client area, decorations excluded.
struct Rect {
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;
    bool operator==(const Rect&) const = default;
};

class Desktop {
public:
    // Starts the server and the window manager, and returns once both are up.
    // Their output goes to xvfb.log and openbox.log in logDir.
    Desktop(const Environment& base, const std::filesystem::path& logDir);
    ~Desktop();

    // ":N", the display the server runs on.
    const std::string& Display() const { return display_; }
    // The given environment with DISPLAY pointing at this desktop.
    Environment ClientEnvironment(Environment env) const;

    // Mapped windows whose title is exactly `title` (case included).
    std::vector<Window> FindWindows(const std::string& title);
    std::optional<Window> FindWindow(const std::string& title);
    std::optional<Window> ActiveWindow();
    // The window's title; none once the window is gone.
    std::optional<std::string> Title(Window window);
    Rect Geometry(Window window);
    // The same with the window manager's frame (title bar and borders).
    Rect OuterGeometry(Window window);

    // Makes the window the active one, as a click on its title bar would;
    // throws when the window manager does not activate it (a modal dialog of
    // the program may keep its owner from being activated).
    void Activate(Window window);
    // Presses xdotool key names in turn on the activated window, e.g. "alt+v",
    // "Return", "ctrl+a BackSpace".
    void Key(Window window, const std::string& keys);
    // Types text into the activated window's focused field.
    void Type(Window window, const std::string& text);
    // Puts the file's text on the clipboard and pastes it with ctrl+v into
    // the activated window's focused field: text too long to be typed.
    void Paste(Window window, const std::filesystem::path& text);
    // Clicks at (x, y) relative to the window's client area; twice in quick
    // succession for a double click.
    void Click(Window window, int x, int y, int button = 1);
    void DoubleClick(Window window, int x, int y);
    // Moves the pointer to this point of the screen and clicks there, in one
    // call of xdotool, for clicks that are timed. The pointer must not be
    // there already: the move waits for the pointer to arrive.
    void ClickAt(Point screen);
    // Moves the pointer to (x, y) of the window's client area, unless it is
    // there already, and returns once it has arrived.
    void PointAt(Window window, int x, int y);

    // The whole screen; the client area of one window with whatever covers
    // it; or any part of the screen (a document window inside the frame is no
    // window of its own to the X server). Taken once the picture has stopped
    // changing, and written without time stamps, so that the same screen
    // gives the same file.
    void Screenshot(const std::filesystem::path& picture);
    void Screenshot(Window window, const std::filesystem::path& picture);
    void Screenshot(Rect area, const std::filesystem::path& picture);
    // The number of distinct colours in a picture file.
    int ColourCount(const std::filesystem::path& picture);

    // The text on the clipboard (as ctrl+c puts it there), and the server
    // time at which its owner took it, which changes with every new copy;
    // none while nobody holds the clipboard.
    std::optional<std::string> ClipboardText();
    std::optional<std::string> ClipboardStamp();

private:
    CommandResult Tool(const std::vector<std::string>& argv);
    std::string CheckedTool(const std::vector<std::string>& argv);
    void StartServer(const std::filesystem::path& logDir);
    void StartWindowManager(const std::filesystem::path& logDir);

    Environment env_;
    std::string display_;
    std::unique_ptr<Subprocess> server_;
    std::unique_ptr<Subprocess> windowManager_;
    // Holds the pasted text until the next paste or the end of the desktop.
    std::unique_ptr<Subprocess> clipboardOwner_;
};

} // namespace e2e
