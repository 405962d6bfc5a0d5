#include "platform/qt/QtPrompter.h"
#include "support/TempFolder.h"

#include <QApplication>
#include <QDialogButtonBox>
#include <QFile>
#include <QFileDialog>
#include <QKeyEvent>
#include <QLineEdit>
#include <QListView>
#include <QMessageBox>
#include <QProgressDialog>
#include <QPushButton>
#include <QTimer>
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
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

// On X the dialog loses the application's focus for a moment whenever the
// name field's completer popup opens or closes, while the keys typed go on
// reaching the field. A full path typed that way, after the field was
// cleared, must still be taken by the button and by Enter.
TEST(QtPrompterFileDialogs, FullPathTypedWhileTheDialogIsInactiveIsTakenByEnter) {
    support::TempFolder temp;
    std::filesystem::create_directories(temp.Path() / "current");
    std::filesystem::create_directories(temp.Path() / "other");
    for (const char* name : {"current/shown.bmp", "other/wanted.bmp"})
        QFile(QString::fromStdString(temp / name)).open(QIODevice::WriteOnly);
    const QString shown = QString::fromStdString(temp / "current/shown.bmp");
    struct Case {
        bool save;
        std::string typed;
    };
    const Case cases[] = {
        {false, "other/wanted.bmp"}, {true, "other/wanted.bmp"}, {true, "current/new.bmp"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        const QString typed = QString::fromStdString(temp / c.typed);
        bool buttonEnabled = false;
        bool closedByEnter = false;
        QTimer::singleShot(0, [&] {
            auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
            ASSERT_NE(dialog, nullptr);
            auto* edit = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
            auto* buttons = dialog->findChild<QDialogButtonBox*>(QStringLiteral("buttonBox"));
            ASSERT_TRUE(edit && buttons);
            const auto press = [edit](int key, const QString& text = {}) {
                QKeyEvent event(QEvent::KeyPress, key, Qt::NoModifier, text);
                QApplication::sendEvent(edit, &event);
            };
            QApplication::setActiveWindow(dialog);
            edit->setFocus();
            edit->clear();
            for (const QChar ch : typed) {
                QApplication::setActiveWindow(nullptr);
                press(Qt::Key_unknown, ch);
            }
            buttonEnabled =
                buttons->button(c.save ? QDialogButtonBox::Save : QDialogButtonBox::Open)
                    ->isEnabled();
            press(Qt::Key_Return);
            closedByEnter = !dialog->isVisible();
            if (!closedByEnter)
                dialog->reject();
        });
        QtPrompter prompter;
        const FileDialogSetup setup{QStringLiteral("Kalvir"), QStringLiteral("ビットマップ|*.bmp"),
                                    1, shown};
        const auto choice = c.save ? prompter.SaveFile(setup) : prompter.OpenFile(setup);
        EXPECT_TRUE(buttonEnabled);
        EXPECT_TRUE(closedByEnter);
        ASSERT_TRUE(choice.has_value());
        EXPECT_EQ(choice->path, typed);
    }
}

// Cameras write their files as .FITS or .Fit as often as .fits: the file
// type lists them whatever the letter case, and nothing else.
TEST(QtPrompterFileDialogs, FileTypesMatchNamesInAnyLetterCase) {
    support::TempFolder temp;
    for (const char* name : {"a.FITS", "b.Fit", "c.fts", "d.bmp", "e.fits.txt"})
        QFile(QString::fromStdString(temp / name)).open(QIODevice::WriteOnly);
    QStringList listed;
    QTimer::singleShot(0, [&] {
        auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
        ASSERT_NE(dialog, nullptr);
        auto* view = dialog->findChild<QListView*>(QStringLiteral("listView"));
        ASSERT_NE(view, nullptr);
        // The folder is read by a thread of the dialog's model.
        for (int i = 0; i < 200 && view->model()->rowCount(view->rootIndex()) < 3; ++i) {
            QApplication::processEvents();
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        QApplication::processEvents();
        for (int row = 0; row < view->model()->rowCount(view->rootIndex()); ++row) {
            const QModelIndex index = view->model()->index(row, 0, view->rootIndex());
            if (index.flags() & Qt::ItemIsEnabled)
                listed << index.data().toString();
        }
        dialog->reject();
    });
    QtPrompter prompter;
    (void)prompter.OpenFile(
        {QStringLiteral("Kalvir"),
         QStringLiteral("ビットマップ(*.bmp)|*.bmp|FITS(*.fits)|*.fits;*.fit;*.fts"), 2,
         QString::fromStdString(temp / "")});
    listed.sort();
    EXPECT_EQ(listed, (QStringList{"a.FITS", "b.Fit", "c.fts"}));
}

} // namespace
