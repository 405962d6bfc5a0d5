#include "StarCommand.h"

#include "GreyPicture.h"
#include "IntensityGrid.h"
#include "SettingsDialog.h"
#include "SimulationState.h"
#include "StarFieldJob.h"
#include "StarPlan.h"

#include "document/Child.h"
#include "document/DocumentFrame.h"
#include "platform/Exceptions.h"
#include "platform/Prompter.h"

namespace {

// Draws and stamps the stars on a worker thread behind the progress dialog.
// False when the user cancelled; the job has then put the generator back.
bool RunStars(IntensityGrid& grid, const StarPlan& plan, Generator& generator) {
    StarFieldJob job(grid, plan, generator);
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
    const SimulationTexts texts = dialog.Texts();
    const ImageSize size = ImageSizeFromTexts(texts, state.BinningFactor);
    if (state.CreateRequested != 1)
        return;
    if (const auto refusal = SizeRefusal(size)) {
        ShowMessage(QString::fromStdString(*refusal));
        state.CreateRequested = 0;
        return;
    }
    IntensityGrid grid;
    if (!grid.Allocate(size.width, size.height))
        throw EOutOfMemory();
    const StarPlan plan = PlanStars(size, texts, state.BinningFactor);
    if (!RunStars(grid, plan, state.StarGenerator))
        return;
    const TBitmap bitmap(BgrBitmapOf(MakeGreyPicture(grid)));
    grid.Release();
    ShowInNewWindow(frame, bitmap, state);
    state.CreateRequested = 0;
    state.SettingsPending = 0;
}
