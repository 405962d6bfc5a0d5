// KALVIR: start-up, the message loop and the end of the program.
#include "MainForm.h"
#include "Process.h"
#include "ProcessingDialogs.h"
#include "Version.h"

#include "starfield/SettingsDialog.h"

#include "platform/core/Exceptions.h"
#include "platform/qt/Application.h"
#include "platform/qt/Fonts.h"
#include "resources/Resources.h"

#include <QApplication>
#include <QIcon>

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    LoadResources();
    Fonts::InstallSubstitutions();
    QApplication::setWindowIcon(QIcon(QStringLiteral(":/kalvir.png")));

    // A failure while the forms are built or first shown is shown with the
    // standard display, and the program then ends normally.
    Application::Guarded([&] {
        auto* frame = new TMainForm;
        MainForm = frame;
        CreateAboutBox(frame);
        Version = new TVersion(frame);
        CreateImageDialogs(frame);
        IMG = new TIMG(frame, Simulation);
        frame->show();
        QApplication::exec();
        delete frame;
    });
    return 0;
}
