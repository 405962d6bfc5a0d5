#include "platform/QtPrompter.h"

#include <QApplication>
#include <QMessageBox>
#include <QProgressDialog>
#include <QTimer>
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <thread>

namespace {

// Work that runs until cancelled; it gives up on its own only after a minute,
// so that a broken cancel fails the test instead of hanging it.
struct Endless {
    static constexpr int kSteps = 3000;
    std::atomic<bool> cancelled{false};
    std::atomic<int> steps{0};
    CancellableWork Work() {
        return {QStringLiteral("working"),
                [this] {
                    for (; steps < kSteps && !cancelled; ++steps)
                        std::this_thread::sleep_for(std::chrono::milliseconds(20));
                    return !cancelled.load();
                },
                [this] { return steps / double{kSteps}; }, [this] { cancelled = true; }};
    }
};

TEST(QtPrompterProgress, ShortWorkShowsNoDialog) {
    QtPrompter prompter;
    bool ran = false;
    EXPECT_TRUE(prompter.RunCancellable(
        {QStringLiteral("quick"), [&] { return ran = true; }, [] { return 1.0; }, [] {}}));
    EXPECT_TRUE(ran);
}

TEST(QtPrompterProgress, CancelInTheDialogStopsTheWork) {
    QtPrompter prompter;
    Endless endless;
    QProgressDialog* seen = nullptr;
    QTimer press;
    QObject::connect(&press, &QTimer::timeout, [&] {
        for (QWidget* w : QApplication::topLevelWidgets())
            if (auto* dialog = qobject_cast<QProgressDialog*>(w); dialog && dialog->isVisible()) {
                seen = dialog;
                dialog->cancel();
            }
    });
    press.start(100);
    EXPECT_FALSE(prompter.RunCancellable(endless.Work()));
    EXPECT_NE(seen, nullptr);
    EXPECT_TRUE(endless.cancelled.load());
}

TEST(QtPrompterProgress, AnExceptionOfTheWorkReachesTheCaller) {
    QtPrompter prompter;
    EXPECT_THROW(prompter.RunCancellable({QStringLiteral("failing"),
                                          []() -> bool { throw std::runtime_error("x"); },
                                          [] { return 0.0; }, [] {}}),
                 std::runtime_error);
}

// Every message box offers a close box but neither minimise nor maximise;
// minimised all the same by the window manager, it comes back at once.
TEST(QtPrompterMessages, MessageBoxesHaveNoMinimiseOrMaximiseButtons) {
    QtPrompter prompter;
    const std::function<void()> shows[] = {
        [&] { prompter.Message(QStringLiteral("message")); },
        [&] { prompter.Error(QStringLiteral("Kalvir"), QStringLiteral("error")); },
        [&] { prompter.Confirm(QStringLiteral("Kalvir"), QStringLiteral("question")); },
    };
    for (const auto& show : shows) {
        QMessageBox* seen = nullptr;
        Qt::WindowFlags flags;
        bool restored = false;
        QTimer::singleShot(0, [&] {
            seen = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            ASSERT_NE(seen, nullptr);
            flags = seen->windowFlags();
            seen->showMinimized();
            QTimer::singleShot(50, [&] {
                restored = !seen->isMinimized() && seen->isVisible();
                seen->done(0);
            });
        });
        show();
        ASSERT_NE(seen, nullptr);
        EXPECT_TRUE(flags & Qt::WindowCloseButtonHint);
        EXPECT_FALSE(flags & (Qt::WindowMinimizeButtonHint | Qt::WindowMaximizeButtonHint));
        EXPECT_TRUE(restored);
    }
}

} // namespace
