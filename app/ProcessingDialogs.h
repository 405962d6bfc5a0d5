// The image-processing dialogs (gamma, dark frame, two drifts, colour
// combination) and the About box. They are created hidden at start-up and no
// command opens them yet.
#pragma once

#include "platform/Form.h"

#include <vector>

class ProcessingDialogs {
public:
    // Creates the About box; the others come after the version dialog.
    explicit ProcessingDialogs(QWidget* owner);
    void CreateImageDialogs(QWidget* owner);

    [[nodiscard]] const std::vector<TForm*>& Forms() const { return forms_; }

private:
    void Add(QWidget* owner, const QString& caption);
    std::vector<TForm*> forms_;
};
