// The fixture of the end-to-end tests: the real program on a private X
// desktop, driven only through keys and clicks, in an empty folder of its own.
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
// - Each test gets a fresh X server, window manager and folder; the program
//   runs with that folder as its current directory. Teardown ends every
//   process and removes the folder; after a failure it first saves a
//   screenshot to ShotPath("failed-<test>.png") and prints the logs.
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

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace e2e {

class KalvirSession : public ::testing::Test {
protected:
    static constexpr milliseconds kStartTimeout{30000};
    static constexpr milliseconds kWindowTimeout{10000};
    static constexpr milliseconds kExitTimeout{10000};

    void SetUp() override;
    void TearDown() override;

    // Starts the program in Folder() and waits for its frame to be mapped.
    void StartProgram();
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

    // The program's current directory, empty when the test starts.
    const std::filesystem::path& Folder() const { return folder_; }
    void WriteFile(const std::string& name, const std::string& bytes) const;
    // The file's bytes; throws when it does not exist.
    std::string ReadFile(const std::string& name) const;
    // Names of the entries in Folder(), sorted.
    std::vector<std::string> FolderContents() const;
    // Where screenshots are kept after the run: build/e2e-shots/<name>.
    static std::filesystem::path ShotPath(const std::string& name);

    // The program's environment; a test may change it before StartProgram().
    Environment programEnvironment;

private:
    // Polls `done` until it holds; throws with `what` on timeout or when the
    // program has ended in the meantime.
    template <class Condition>
    void PollUntil(Condition done, milliseconds timeout, const std::string& what);
    void ReportFailure();

    std::filesystem::path sandbox_;
    std::filesystem::path folder_;
    std::unique_ptr<Desktop> desktop_;
    std::unique_ptr<Subprocess> program_;
    Window frame_;
};

} // namespace e2e
