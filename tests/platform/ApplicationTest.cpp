#include "platform/qt/Application.h"
#include "platform/core/Exceptions.h"
#include "support/ScriptedPrompter.h"

#include <gtest/gtest.h>

namespace {

TEST(ExceptionDisplay, AppendsAFullStopAfterCharactersSortingAfterThePoint) {
    const struct {
        const char* message;
        const char* shown;
    } cases[] = {
        {"'abc' は整数ではありません", "'abc' は整数ではありません."},
        {"JPEG エラー #42", "JPEG エラー #42."},
        {"Alloc Error  !!", "Alloc Error  !!"}, // '!' sorts before '.'
        {"done.", "done."},
        {"(x)", "(x)"},
        {"", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Application::ExceptionText(c.message), QString::fromUtf8(c.shown)) << c.message;
}

TEST(ExceptionDisplay, GuardShowsTheMessageCaptionedWithTheTitleAndGoesOn) {
    ScriptedPrompts prompts;
    EXPECT_FALSE(Application::Guarded([] { throw EZeroDivide(); }));
    EXPECT_TRUE(Application::Guarded([] {}));
    EXPECT_FALSE(Application::Guarded([] { throw std::bad_alloc(); }));
    ASSERT_EQ(prompts->errors.size(), 2u);
    // The title is the test program's file name with its first letter kept.
    EXPECT_EQ(prompts->errors[0].title, QStringLiteral("Platform_widget_tests"));
    EXPECT_EQ(prompts->errors[0].text, QStringLiteral("0 による浮動小数点数除算."));
    EXPECT_EQ(prompts->errors[1].text, QStringLiteral("メモリが不足しています."));
}

} // namespace
