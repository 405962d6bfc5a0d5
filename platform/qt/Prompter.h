// The one seam for everything that asks or tells the user something: message
// boxes, the exception display, the overwrite question, file dialogs and modal
// forms. The program uses real Qt dialogs; tests install a scripted stand-in
// so that every command runs headless.
#pragma once

#include <QString>

#include <functional>
#include <memory>
#include <optional>

class QDialog;

// What a file dialog starts from, and what it yields.
struct FileDialogSetup {
    QString title;
    QString filter; // "description|pattern|description|pattern..."
    int filterIndex = 1;
    QString fileName; // the name chosen last time (full path), or empty
};
struct FileChoice {
    QString path;
    int filterIndex = 1;
};

// Work that may take long. `run` goes on another thread and returns false
// when it ended because `cancel` was called; `fraction` tells how much is
// done (0 to 1). Both may be called from any thread while `run` works.
struct CancellableWork {
    QString label;
    std::function<bool()> run;
    std::function<double()> fraction;
    std::function<void()> cancel;
};

class Prompter {
public:
    virtual ~Prompter() = default;
    virtual void Message(const QString& text) = 0;
    virtual void Error(const QString& title, const QString& text) = 0;
    // A question with Yes (the default) and No; true for Yes.
    virtual bool Confirm(const QString& caption, const QString& text) = 0;
    virtual std::optional<FileChoice> OpenFile(const FileDialogSetup& setup) = 0;
    virtual std::optional<FileChoice> SaveFile(const FileDialogSetup& setup) = 0;
    virtual void ShowModal(QDialog& dialog) = 0;
    // Runs the work to its end behind a modal progress dialog with Cancel,
    // shown only when the work lasts longer than about half a second. Returns
    // what `run` returned. Exceptions of the work are passed on.
    virtual bool RunCancellable(const CancellableWork& work) = 0;
};

// The prompter in force; Qt dialogs unless a test installed another.
Prompter& Prompts();
// Installs a prompter and returns the one it replaces.
std::unique_ptr<Prompter> SetPrompter(std::unique_ptr<Prompter> prompter);

// The platform's plain information box, captioned with the application title.
void ShowMessage(const QString& text);
