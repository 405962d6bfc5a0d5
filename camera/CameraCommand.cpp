#include "CameraCommand.h"

#include "tools/PhysicalCommand.h"

#include "document/Child.h"
#include "document/DocumentFrame.h"
#include "platform/core/FitsImage.h"
#include "platform/qt/Application.h"
#include "platform/qt/FitsFrame.h"
#include "platform/qt/Prompter.h"

#include <atomic>

namespace {

struct Cancelled {};

// The frame's FITS bytes, made on a worker thread behind the progress
// dialog; nothing when the user cancelled.
std::optional<std::vector<uint8_t>> MakeFrame(const SynthOptions& options) {
    const PhysicalPlan plan = PlanPhysicalModel(options);
    const double rows = plan.optics.size.height;
    std::atomic<int64_t> done = 0;
    std::atomic<bool> cancel = false;
    std::vector<uint8_t> bytes;
    const bool finished =
        Prompts().RunCancellable({QStringLiteral("フレームを作成しています…"),
                                  [&] {
                                      try {
                                          bytes = SingleFrameBytes(options, [&](int32_t band) {
                                              done += band;
                                              if (cancel)
                                                  throw Cancelled{};
                                          });
                                          return true;
                                      } catch (const Cancelled&) {
                                          return false;
                                      }
                                  },
                                  [&] { return double(done) / rows; }, [&] { cancel = true; }});
    if (!finished)
        return std::nullopt;
    return bytes;
}

void ShowInNewWindow(TDocumentFrame& frame, std::unique_ptr<TFitsFrame> picture,
                     CameraState& state) {
    auto* child = new TChild(frame);
    const int width = picture->Width(), height = picture->Height();
    child->Image->SetGraphic(std::move(picture));
    child->Image->SetAutoSize(true);
    child->SetClientWidth(width);
    child->SetClientHeight(height);
    child->SetAutoSize(true);
    child->SetCaption(QStringLiteral("KALVIR-CCD-%1").arg(state.FrameCounter));
    ++state.FrameCounter;
    child->SetZoomBase();
    child->Show();
}

} // namespace

void CameraCommand(TDocumentFrame& frame, TCameraDialog& dialog, CameraState& state,
                   const SimulationTexts& starTexts, int32_t binning) {
    CameraTexts texts = DefaultCameraTexts(starTexts, binning);
    ReadCameraSettingsFile(state.SettingsFile, texts);
    dialog.SetTexts(texts);
    Prompts().ShowModal(dialog);
    if (dialog.result() != QDialog::Accepted || !dialog.Chosen())
        return;
    SynthOptions options = *dialog.Chosen();
    WriteCameraSettingsFile(state.SettingsFile, dialog.Texts());
    options.format = PictureFormat::Fits;
    const auto bytes = MakeFrame(options);
    if (!bytes)
        return;
    auto picture = std::make_unique<TFitsFrame>(DecodeFits(*bytes), std::string());
    ShowInNewWindow(frame, std::move(picture), state);
    Application::ReturnFreedMemory();
}
