#include "QtPrompter.h"

#include "Application.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QCompleter>
#include <QDialog>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFileDialog>
#include <QLineEdit>
#include <QMessageBox>
#include <QProgressDialog>
#include <QPushButton>
#include <QTimer>

#include <exception>
#include <thread>

namespace {

// "desc|pattern|desc|pattern" to Qt's "desc (p1 p2)" entries; the description
// is shown as it stands (HideNameFilterDetails drops the appended part).
QStringList QtFilters(const QString& filter) {
    const QStringList parts = filter.split(u'|');
    QStringList out;
    for (qsizetype i = 0; i + 1 < parts.size(); i += 2) {
        QString patterns = parts[i + 1].trimmed();
        patterns.replace(u';', u' ');
        out << parts[i] + " (" + (patterns.isEmpty() ? QStringLiteral("*") : patterns) + ")";
    }
    return out;
}

// The 1-based entry of the chosen file type. With HideNameFilterDetails Qt
// gives back the shown text, the description alone, not the whole entry.
int ChosenEntry(const QString& filter, const QString& chosen) {
    const QStringList parts = filter.split(u'|');
    const QStringList entries = QtFilters(filter);
    for (qsizetype i = 0; i < entries.size(); ++i) {
        if (chosen == entries[i] || chosen.simplified() == parts[2 * i].simplified())
            return static_cast<int>(i) + 1;
    }
    return 1;
}

// Qt's file dialog keeps its file list in step with the typed name, and the
// name as typed, only while the name field holds the application's focus.
// Without it the rows a path prefix selected stay selected (the folders on
// the way, or the current folder once the field was cleared) and win over
// the typed name, and a selected file's bare name is written back into the
// field. On X the dialog loses that focus for a moment around the opening and
// closing of the completer's popup, while the keys go on reaching the field:
// a typed full path then ended with the button greyed and Enter going to a
// folder instead of taking the path. The focus is given back to the field
// when the user edits it (textEdited comes before the dialog looks at the
// new text) and when the popup opens or closes in the middle of an edit.
class NameFieldFocus : public QObject {
public:
    NameFieldFocus(QFileDialog& dialog, QLineEdit& field)
        : QObject(&field), dialog_(dialog), field_(field) {
        connect(&field, &QLineEdit::textEdited, this, &NameFieldFocus::Restore);
        if (field.completer() && field.completer()->popup())
            field.completer()->popup()->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Show || event->type() == QEvent::Hide)
            Restore();
        return QObject::eventFilter(watched, event);
    }

private:
    void Restore() {
        if (field_.hasFocus() || dialog_.focusWidget() != &field_)
            return;
        if (QApplication::activeWindow() != &dialog_)
            QApplication::setActiveWindow(&dialog_);
        // With a popup open the activation above leaves the focus alone.
        if (!field_.hasFocus())
            field_.setFocus(Qt::ActiveWindowFocusReason);
    }

    QFileDialog& dialog_;
    QLineEdit& field_;
};

std::optional<FileChoice> RunFileDialog(const FileDialogSetup& setup,
                                        QFileDialog::AcceptMode mode) {
    QFileDialog dialog(QApplication::activeWindow(), setup.title);
    dialog.setAcceptMode(mode);
    dialog.setFileMode(QFileDialog::AnyFile);
    dialog.setOptions(QFileDialog::HideNameFilterDetails | QFileDialog::DontConfirmOverwrite |
                      QFileDialog::DontUseNativeDialog);
    const QStringList filters = QtFilters(setup.filter);
    dialog.setNameFilters(filters);
    if (setup.filterIndex >= 1 && setup.filterIndex <= filters.size())
        dialog.selectNameFilter(filters[setup.filterIndex - 1]);
    if (!setup.fileName.isEmpty())
        dialog.selectFile(setup.fileName);
    if (auto* field = dialog.findChild<QLineEdit*>(QStringLiteral("fileNameEdit")))
        new NameFieldFocus(dialog, *field);
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return std::nullopt;
    return FileChoice{dialog.selectedFiles().front(),
                      ChosenEntry(setup.filter, dialog.selectedNameFilter())};
}

// A message box with a title bar and a close box only: no minimise or
// maximise buttons. A window manager that offers them anyway could hide the
// box while it holds the program modal, so a minimised box comes back at once.
class MessageBox : public QMessageBox {
public:
    MessageBox(Icon icon, const QString& title, const QString& text, StandardButtons buttons)
        : QMessageBox(icon, title, text, buttons, QApplication::activeWindow(),
                      Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                          Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint) {}

protected:
    void changeEvent(QEvent* event) override {
        QMessageBox::changeEvent(event);
        if (event->type() == QEvent::WindowStateChange && isMinimized())
            QTimer::singleShot(0, this, [this] { showNormal(); });
    }
};

} // namespace

void QtPrompter::Message(const QString& text) {
    MessageBox box(QMessageBox::NoIcon, Application::Title(), text, QMessageBox::Ok);
    box.exec();
}

void QtPrompter::Error(const QString& title, const QString& text) {
    MessageBox box(QMessageBox::Critical, title, text, QMessageBox::Ok);
    box.exec();
}

bool QtPrompter::Confirm(const QString& caption, const QString& text) {
    MessageBox box(QMessageBox::Question, caption, text, QMessageBox::NoButton);
    QPushButton* yes = box.addButton(QStringLiteral("はい(&Y)"), QMessageBox::YesRole);
    QPushButton* no = box.addButton(QStringLiteral("いいえ(&N)"), QMessageBox::NoRole);
    box.setDefaultButton(yes);
    // Escape, and closing the box without choosing, count as No.
    box.setEscapeButton(no);
    box.exec();
    return box.clickedButton() == yes;
}

std::optional<FileChoice> QtPrompter::OpenFile(const FileDialogSetup& setup) {
    return RunFileDialog(setup, QFileDialog::AcceptOpen);
}

std::optional<FileChoice> QtPrompter::SaveFile(const FileDialogSetup& setup) {
    return RunFileDialog(setup, QFileDialog::AcceptSave);
}

void QtPrompter::ShowModal(QDialog& dialog) {
    dialog.exec();
}

bool QtPrompter::RunCancellable(const CancellableWork& work) {
    std::atomic<bool> done{false};
    bool finished = false;
    std::exception_ptr failure;
    std::thread worker([&] {
        try {
            finished = work.run();
        } catch (...) {
            failure = std::current_exception();
        }
        done = true;
    });

    QProgressDialog progress(work.label, QStringLiteral("キャンセル"), 0, 1000,
                             QApplication::activeWindow());
    progress.setWindowModality(Qt::ApplicationModal);
    progress.setWindowTitle(Application::Title());
    progress.setAutoClose(false);
    progress.setAutoReset(false);
    progress.hide();

    // For the first half second the frame keeps repainting but takes no
    // input; work that lasts longer gets the modal progress dialog.
    QElapsedTimer clock;
    clock.start();
    QEventLoop loop;
    QTimer poll;
    bool shown = false;
    bool cancelSent = false;
    QObject::connect(&poll, &QTimer::timeout, &loop, [&] {
        // A cancel is passed on first; the loop then waits for the work to stop.
        if (progress.wasCanceled() && !cancelSent) {
            work.cancel();
            cancelSent = true;
        }
        if (done || (!shown && clock.elapsed() >= 500)) {
            loop.quit();
            return;
        }
        // Before it is shown the dialog is left alone: setValue would show it.
        if (shown)
            progress.setValue(static_cast<int>(work.fraction() * 1000));
    });
    poll.start(20);
    loop.exec(QEventLoop::ExcludeUserInputEvents);
    if (!done) {
        shown = true;
        progress.resize(progress.sizeHint());
        progress.show();
        loop.exec();
    }
    worker.join();
    if (failure)
        std::rethrow_exception(failure);
    return finished;
}
