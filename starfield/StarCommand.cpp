#include "StarCommand.h"

#include "SettingsDialog.h"
#include "SimulationState.h"

#include "simulation/kalvir/Synthesis.h"

#include "document/Child.h"
#include "document/DocumentFrame.h"
#include "platform/core/Exceptions.h"
#include "platform/qt/Application.h"
#include "platform/qt/Prompter.h"

namespace {

// Draws and stamps the stars on a worker thread behind the progress dialog.
// False when the user cancelled; the job has then put the generator back.
bool RunStarsWithProgress(StarFieldJob& job) {
    SynthesisProgress progress;
    return Prompts().RunCancellable(
        {QStringLiteral("星野を作成しています…"), [&] { return job.Run(progress); },
         [&] { return progress.Fraction(); }, [&] { progress.RequestCancel(); }});
}

void ShowInNewWindow(TDocumentFrame& frame, const TBitmap& bitmap, SimulationState& state) {
    auto* child = new TChild(frame);
    child->Image->SetAutoSize(true);
    child->SetAutoSize(false);
    child->SetClientWidth(bitmap.Width());
    child->SetClientHeight(bitmap.Height());
    child->Image->SetAutoSize(false);
    child->Image->setGeometry(0, 0, bitmap.Width(), bitmap.Height());
    child->SetCaption(QStringLiteral("KALVIR-%1").arg(state.GeneratedImageCounter));
    ++state.GeneratedImageCounter;
    child->Image->DrawOnCanvas(0, 0, bitmap);
    child->SetZoomBase();
}

} // namespace

void StarCommand(TDocumentFrame& frame, TIMG& dialog, SimulationState& state) {
    dialog.Open();
    // The resolution is converted before the dialog's answer is looked at, so
    // a resolution that is no number is reported even after ｷｬﾝｾﾙ: the
    // program has always read X and Y first, and users may know it so.
    const Synthesis synthesis(dialog.FieldTexts(), state.BinningFactor);
    if (state.CreateRequested != 1)
        return;
    if (const auto refusal = synthesis.Refusal()) {
        ShowMessage(QString::fromStdString(*refusal));
        state.CreateRequested = 0;
        return;
    }
    auto field = synthesis.Run(state.StarGenerator, &RunStarsWithProgress);
    if (field) {
        ShowInNewWindow(frame, TBitmap(BgrBitmapOf(field->picture)), state);
        // The window holds the one bitmap; the grey picture is not needed.
        field->picture = {};
        Application::ReturnFreedMemory();
    }
    // Finished or cancelled, the request has been answered: a cancelled
    // synthesis must not start again when the dialog is next closed by its
    // close box. Only a picture shown counts as using the settings.
    state.CreateRequested = 0;
    if (field)
        state.SettingsPending = 0;
}
