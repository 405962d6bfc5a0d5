// The real program on a private X desktop, driven only through keys and
// clicks, in an empty folder of its own: the harness of the end-to-end tests
// (KalvirSession.h, the fixture over it) and of the measurements of the
// running program (MeasureStartup.cpp, MeasureMemory.cpp), so the controls'
// places and the ways to reach them are written once.
//
// Writing a scenario
// ------------------
//   TEST_F(KalvirSession, SomethingAUserDoes) {
//       WriteFile("KALVIR.log", "X 1024\r\n...");      // optional, before start
//       StartProgram();                                // frame "KALVIR" is up
//       desktop().Key(Frame(), "alt+s Return");       // menu by keyboard
//       const Window dialog = WaitForWindow("title");  // any top-level window
//       desktop().Type(dialog, "picture.bmp");
//       desktop().Key(dialog, "Return");
//       WaitUntilGone("title");
//       desktop().Screenshot(Frame(), ShotPath("name.png"));
//       CloseFrame();
//       EXPECT_EQ(WaitForExit(), 0);
//       EXPECT_EQ(ReadFile("KALVIR.log"), "...");      // what it wrote
//   }
//
// Helpers for what many scenarios do: ClickSpeedBar(SpeedBarControl::Star),
// OpenSettingsDialog() and SetField(), ChooseFile() in a file dialog,
// ZoomBoxText(), and ShownExtent() / WaitUntilShown() to see where the
// document windows show a colour.
//
// - Each driver (each test) has a fresh X server, window manager and folder;
//   the program runs with that folder as its current directory. The end
//   ends every process and removes the folder; after a failed test the
//   fixture first saves a screenshot to ShotPath("failed-<test>.png") and
//   prints the logs.
// - Look windows up by their exact title every time you need them: a dialog
//   gets a new X window each time it is shown. Document windows live inside
//   the frame and are no X windows at all; reach them through the frame
//   (keys, clicks at positions within it) and look at them in screenshots.
// - Key() and Type() activate their window first, then press real keys, so
//   they reach whatever has the keyboard focus in that window. A modal dialog
//   keeps its owner from being activated: send its keys to the dialog.
// - Every wait has a timeout and fails fast when the program has ended, and
//   the helpers throw on failure, which fails the test; no test sleeps.
#pragma once

#include "Desktop.h"
#include "ScreenPicture.h"

#include "support/TempFolder.h"

#include <sys/types.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace e2e {

// The controls of the frame's speed bar.
enum class SpeedBarControl { Open, Save, ZoomIn, ZoomOut, ZoomBox, Star, Camera, Readout };

// The settings dialog's fields and buttons.
enum class SettingsControl {
    X,
    Y,
    PixelSize,
    Binning,
    Aperture,
    FocalLength,
    Seeing,
    Density,
    Cancel,
    Create
};

// The middle of a speed-bar control, relative to the speed bar's top left,
// and of a settings dialog's control in the dialog's client area.
[[nodiscard]] Point SpeedBarSpot(SpeedBarControl control);
[[nodiscard]] Point SettingsSpot(SettingsControl control);

class KalvirDriver {
public:
    static constexpr milliseconds kStartTimeout{30000};
    static constexpr milliseconds kWindowTimeout{10000};
    static constexpr milliseconds kExitTimeout{10000};

    // Starts the desktop; `program` is started later by StartProgram().
    explicit KalvirDriver(std::filesystem::path program = KALVIR_PROGRAM);
    ~KalvirDriver();
    KalvirDriver(const KalvirDriver&) = delete;
    KalvirDriver& operator=(const KalvirDriver&) = delete;

    // Starts the program in Folder() and waits for its frame to be mapped.
    void StartProgram();
    // Ends the program, if it runs, and gives the next start a new empty
    // folder; the desktop stays.
    void EndProgram();
    // The running program's process.
    pid_t ProgramPid() const;
    // The frame window "KALVIR" of the running program.
    Window Frame() const { return frame_; }
    // Closes the frame with the window system's close key, Alt+F4, as a user
    // would; the program then runs its close handler.
    void CloseFrame();
    // The program's exit status once it has ended within the timeout.
    std::optional<int> WaitForExit(milliseconds timeout = kExitTimeout);

    // Waits for a mapped window with exactly this title / for none to be left.
    Window WaitForWindow(const std::string& title, milliseconds timeout = kWindowTimeout);
    void WaitUntilGone(const std::string& title, milliseconds timeout = kWindowTimeout);
    // Waits until the window manager's active window has exactly this title,
    // e.g. after a command that shows or raises a window.
    Window WaitUntilActive(const std::string& title, milliseconds timeout = kWindowTimeout);

    Desktop& desktop() { return *desktop_; }

    // Clicks the middle of a speed-bar control.
    void ClickSpeedBar(SpeedBarControl control);
    // The zoom box's text, read by selecting it and copying it to the
    // clipboard; the box must not be empty.
    std::string ZoomBoxText();
    // The readout of the pixel under the pointer once it points at `spot`
    // of the frame's client area (LookAtFrame's coordinates): the reading
    // selected in the speed bar and copied to the clipboard.
    std::string ReadoutAt(Point spot);

    // Presses "★☆" and returns the settings dialog "設定" once it is shown.
    Window OpenSettingsDialog();
    // Replaces the text of one of the dialog's edit fields.
    void SetField(Window dialog, SettingsControl field, const std::string& text);
    // Picks "1x1" to "4x4" from the binning list, factor 1 to 4.
    void PickBinning(Window dialog, int factor);
    // Clicks one of the dialog's controls.
    void ClickSettings(Window dialog, SettingsControl control);
    // Clicks "ｷｬﾝｾﾙ" or "画像作成" and waits for the dialog to close.
    void PressDialogButton(Window dialog, SettingsControl button);

    // In the file dialog with this title, once it is shown: picks the file
    // type entry (1 for the first), types the path into the file name field,
    // presses Enter and waits for the dialog to close.
    void ChooseFile(const std::string& title, const std::filesystem::path& path, int typeEntry = 1);

    // A screenshot of the frame's client area (menu bar, speed bar and the
    // document windows), saved as ShotPath(name) when a name is given.
    ScreenPicture LookAtFrame(const std::string& name = {});
    // The part of the frame's client area below the speed bar, in the
    // coordinates of LookAtFrame().
    Rect DocumentArea();
    // Where the document area shows this exact colour (see
    // ScreenPicture::Extent), once; and polled until it has this size.
    Rect ShownExtent(Rgb colour);
    Rect WaitUntilShown(Rgb colour, int width, int height, milliseconds timeout = kWindowTimeout);
    // Polls until the document area shows the frame's grey alone.
    void WaitUntilNoDocumentWindow();

    // Waits, looking at the screen straight, until the middle of the frame
    // shows its grey: the frame painted.
    void WaitUntilPainted(milliseconds timeout = kStartTimeout);
    // The same until a new document window's picture shows the sky's grey
    // level near the top left of the document area, where no progress dialog
    // covers it: a star field shown.
    void WaitUntilSkyShown(milliseconds timeout = kStartTimeout);

    // Polls until `done` holds; throws on timeout or when the program has ended.
    void WaitUntil(const std::function<bool()>& done, const std::string& what,
                   milliseconds timeout = kWindowTimeout);
    // How long every wait sleeps between its looks: 50 ms unless changed.
    milliseconds pollStep{50};

    // The frame's client area on the screen, and the speed bar's place in it,
    // each found once for the program's run.
    Rect FrameGeometry();
    Rect SpeedBar();
    // Where a control is on the screen, for Desktop::ClickAt.
    Point OnScreen(SpeedBarControl control);
    Point OnScreen(Window dialog, SettingsControl control);
    // Reads the screen's pixels at once, with no wait for them to settle: for
    // waits that time what the program shows.
    ScreenPicture Grab(Rect area);

    // Waits for the file to appear in Folder() and returns its bytes.
    std::string WaitForFile(const std::string& name, milliseconds timeout = kWindowTimeout);

    // The program's current directory, empty when the test starts.
    const std::filesystem::path& Folder() const { return folder_; }
    void WriteFile(const std::string& name, const std::string& bytes) const;
    // The file's bytes; throws when it does not exist.
    std::string ReadFile(const std::string& name) const;
    // Names of the entries in Folder(), sorted.
    std::vector<std::string> FolderContents() const;
    // Where screenshots are kept after the run: build/e2e-shots/<name>.
    static std::filesystem::path ShotPath(const std::string& name);

    // The program's environment; it may be changed before StartProgram().
    Environment programEnvironment;

    // Saves a screenshot to ShotPath("failed-<name>.png") and prints the logs.
    void ReportFailure(const std::string& name);

private:
    // Polls `done` until it holds; throws with `what` on timeout or when the
    // program has ended in the meantime.
    template <class Condition>
    void PollUntil(Condition done, milliseconds timeout, const std::string& what);

    std::filesystem::path programPath_;
    std::unique_ptr<support::TempFolder> sandbox_; // removed at the end
    std::filesystem::path folder_;
    std::unique_ptr<Desktop> desktop_;
    std::unique_ptr<ScreenReader> screen_;
    std::unique_ptr<Subprocess> program_;
    Window frame_;
    std::optional<Rect> frameGeometry_;
    std::optional<Rect> speedBar_;
};

} // namespace e2e
