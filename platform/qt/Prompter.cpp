#include "Prompter.h"

#include "Application.h"
#include "QtPrompter.h"

namespace {
std::unique_ptr<Prompter>& Current() {
    static std::unique_ptr<Prompter> prompter = std::make_unique<QtPrompter>();
    return prompter;
}
} // namespace

Prompter& Prompts() {
    return *Current();
}

std::unique_ptr<Prompter> SetPrompter(std::unique_ptr<Prompter> prompter) {
    Current().swap(prompter);
    return prompter;
}

void ShowMessage(const QString& text) {
    Prompts().Message(text);
}
