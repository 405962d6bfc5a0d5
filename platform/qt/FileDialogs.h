// The file-open and file-save dialogs as the forms keep them: the settings of
// the next use, and the name and file type chosen the last time.
#pragma once

#include "Prompter.h"

class TFileDialog {
public:
    QString Title;
    QString Filter; // "description|pattern|description|pattern..."
    int FilterIndex = 1;
    QString FileName;

protected:
    [[nodiscard]] FileDialogSetup Setup() const { return {Title, Filter, FilterIndex, FileName}; }
    bool Take(const std::optional<FileChoice>& choice) {
        if (!choice)
            return false;
        FileName = choice->path;
        FilterIndex = choice->filterIndex;
        return true;
    }
};

class TOpenDialog : public TFileDialog {
public:
    // Shows the dialog; false when the user cancelled.
    bool Execute() { return Take(Prompts().OpenFile(Setup())); }
};

class TSaveDialog : public TFileDialog {
public:
    bool Execute() { return Take(Prompts().SaveFile(Setup())); }
};
