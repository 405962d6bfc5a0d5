// The prompter of the running program: real Qt message boxes and dialogs.
#pragma once

#include "Prompter.h"

class QtPrompter : public Prompter {
public:
    void Message(const QString& text) override;
    void Error(const QString& title, const QString& text) override;
    bool Confirm(const QString& caption, const QString& text) override;
    std::optional<FileChoice> OpenFile(const FileDialogSetup& setup) override;
    std::optional<FileChoice> SaveFile(const FileDialogSetup& setup) override;
    void ShowModal(QDialog& dialog) override;
    bool RunCancellable(const CancellableWork& work) override;
};
