// A prompter for tests: records what the program tells the user and answers
// its questions from a script, so commands run without a person.
#pragma once

#include "QtPrinters.h"
#include "platform/qt/Prompter.h"

#include <QDialog>
#include <QEventLoop>
#include <QTimer>

#include <deque>
#include <string>
#include <vector>

class ScriptedPrompter : public Prompter {
public:
    struct Shown {
        QString title;
        QString text;
    };
    std::vector<QString> messages;
    std::vector<Shown> errors;
    std::vector<QString> questions;
    std::deque<bool> confirmAnswers;             // empty: answer No
    std::deque<std::optional<FileChoice>> files; // empty: cancel
    std::vector<FileDialogSetup> fileDialogs;
    // Acts in a modal form (types, presses buttons); none: the form is closed.
    std::function<void(QDialog&)> onModal;
    bool cancelLongWork = false;
    int longWorkRuns = 0;

    void Message(const QString& text) override { messages.push_back(text); }
    void Error(const QString& title, const QString& text) override {
        errors.push_back({title, text});
    }
    bool Confirm(const QString& caption, const QString& text) override {
        questions.push_back(caption + "|" + text);
        if (confirmAnswers.empty())
            return false;
        const bool answer = confirmAnswers.front();
        confirmAnswers.pop_front();
        return answer;
    }
    std::optional<FileChoice> OpenFile(const FileDialogSetup& setup) override {
        return Next(setup);
    }
    std::optional<FileChoice> SaveFile(const FileDialogSetup& setup) override {
        return Next(setup);
    }
    void ShowModal(QDialog& dialog) override {
        if (onModal)
            onModal(dialog);
        dialog.hide();
    }
    // Runs the work on this thread; the user presses Cancel at once when
    // cancelLongWork is set. Like the program's progress dialog, it turns an
    // event loop of its own meanwhile, inside the command that called it.
    bool RunCancellable(const CancellableWork& work) override {
        ++longWorkRuns;
        QEventLoop loop;
        QTimer::singleShot(0, &loop, &QEventLoop::quit);
        loop.exec();
        if (cancelLongWork)
            work.cancel();
        return work.run();
    }

private:
    std::optional<FileChoice> Next(const FileDialogSetup& setup) {
        fileDialogs.push_back(setup);
        if (files.empty())
            return std::nullopt;
        std::optional<FileChoice> choice;
        choice.swap(files.front());
        files.pop_front();
        return choice;
    }
};

// Installs a fresh ScriptedPrompter for the lifetime of the object.
class ScriptedPrompts {
public:
    ScriptedPrompts() : previous_(SetPrompter(std::make_unique<ScriptedPrompter>())) {}
    ~ScriptedPrompts() { SetPrompter(std::move(previous_)); }
    ScriptedPrompter& operator*() const { return static_cast<ScriptedPrompter&>(Prompts()); }
    ScriptedPrompter* operator->() const { return &**this; }

private:
    std::unique_ptr<Prompter> previous_;
};
