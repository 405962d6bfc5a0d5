// A frame with its forms as start-up builds them, on the offscreen platform,
// with a scripted prompter.
#pragma once

#include "../support/ScriptedPrompter.h"
#include "app/Forms.h"
#include "app/MainForm.h"
#include "app/Version.h"
#include "document/Child.h"

#include <QCoreApplication>
#include <gtest/gtest.h>

class FrameFixture : public ::testing::Test {
protected:
    void SetUp() override {
        frame = new TMainForm;
        MainForm = frame;
        Version = new TVersion(frame);
        frame->show();
    }
    void TearDown() override {
        delete frame;
        MainForm = nullptr;
        Version = nullptr;
    }
    // Lets the event loop carry out posted releases of closed windows.
    static void RunPostedReleases() {
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    TChild* NewChild() { return new TChild(*frame); }

    ScriptedPrompts prompts;
    TMainForm* frame = nullptr;
};
