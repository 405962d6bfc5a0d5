// A frame with its forms as start-up builds them, on the offscreen platform,
// with a scripted prompter.
#pragma once

#include "ScriptedPrompter.h"
#include "app/MainForm.h"
#include "app/Process.h"
#include "app/Version.h"
#include "document/Child.h"
#include "platform/qt/Screen.h"
#include "starfield/SettingsDialog.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QTemporaryDir>
#include <QTimer>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>

class FrameFixture : public ::testing::Test {
protected:
    void SetUp() override { Start(); }
    void TearDown() override {
        Stop();
        std::filesystem::current_path(previousFolder);
    }

    // Builds the forms in start-up order in the current folder, with the
    // process-wide state at its initial values.
    void Start() {
        Simulation = SimulationState{};
        frame = new TMainForm;
        MainForm = frame;
        Version = new TVersion(frame);
        IMG = new TIMG(frame, Simulation);
        frame->show();
    }
    void Stop() {
        delete frame;
        frame = nullptr;
        MainForm = nullptr;
        Version = nullptr;
        IMG = nullptr;
    }
    // Starts again, as a new run of the program would, after writing a
    // settings file into the folder.
    void RestartWithSettingsFile(const std::string& bytes) {
        Stop();
        WriteFile("KALVIR.log", bytes);
        Start();
    }
    static void WriteFile(const char* name, const std::string& bytes) {
        std::ofstream(name, std::ios::binary) << bytes;
    }
    static std::string ReadFile(const char* name) {
        std::ifstream in(name, std::ios::binary);
        return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    }
    // Lets the event loop carry out posted releases of closed windows.
    static void RunPostedReleases() {
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    // Runs a command as the program's event loop runs a handler, then lets
    // the loop carry out what the command left to it (releases, the end of a
    // new window's creation). An event loop that the command turns itself,
    // as a progress dialog does, is then a nested one, as in the program.
    static void FromEventLoop(const std::function<void()>& command) {
        QEventLoop loop;
        QTimer::singleShot(0, &loop, [&] {
            command();
            loop.quit();
        });
        loop.exec();
        RunPostedReleases();
    }
    TChild* NewChild() { return new TChild(*frame); }

    // Every test runs in an empty folder of its own: the settings file is
    // read from and written to the current folder.
    QTemporaryDir folder;
    std::filesystem::path previousFolder = [this] {
        auto previous = std::filesystem::current_path();
        std::filesystem::current_path(folder.path().toStdString());
        return previous;
    }();
    ScriptedPrompts prompts;
    TMainForm* frame = nullptr;
};
