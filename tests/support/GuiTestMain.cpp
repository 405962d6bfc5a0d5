// The entry of widget tests: a QApplication on the offscreen platform with
// the program's fonts and pictures.
#include "platform/qt/Fonts.h"
#include "resources/Resources.h"

#include <QApplication>
#include <gtest/gtest.h>

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    LoadResources();
    Fonts::InstallSubstitutions();
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
