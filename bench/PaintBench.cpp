// Painting and zooming of a document window, through the program's whole
// widget stack (frame, document area, window, scroll area, picture control)
// on the offscreen platform. Every case paints the same 1280 x 800 view of the
// document area, with the picture's centre in the view's centre, into an image
// like the frame's backing store. Painting should cost in proportion to that
// view, whatever the picture's size or zoom: at the end the repaint times are
// printed as ratios to a 1280 x 800 picture shown at 100 percent. A FITS
// frame of 16-bit values is painted beside a picture of the same size.
#include "app/MainForm.h"
#include "document/Child.h"
#include "platform/core/Numbers.h"
#include "platform/qt/FitsFrame.h"
#include "zoom/ZoomCommands.h"

#include <QApplication>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <memory>
#include <tuple>

namespace {

constexpr QSize kView(1280, 800);

// A picture of 24-bit colour ramps, or a FITS frame of 16-bit values.
enum class Kind { Picture, Fits };

// One frame whose document area shows exactly kView, and one window per
// picture size and kind, created on first use and kept; only the window in
// use is shown.
class Scene {
public:
    Scene() {
        frame_.ClientArea()->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
        frame_.ClientArea()->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
        frame_.show();
        QApplication::processEvents();
        frame_.resize(frame_.size() + kView - View()->size());
        QApplication::processEvents();
        if (View()->size() != kView)
            std::fprintf(stderr, "the view is %dx%d, not %dx%d\n", View()->width(),
                         View()->height(), kView.width(), kView.height());
    }

    // Shows the window of a picture of `picture`'s size zoomed to `exponent`,
    // centred in the view, painted once so that the picture's screen form is
    // built before any measurement.
    void Show(QSize picture, int exponent, Kind kind = Kind::Picture) {
        TChild& child = Window(picture, kind);
        for (auto& [size, other] : windows_)
            other->SubWindow()->setVisible(other == &child);
        frame_.ClientArea()->setActiveSubWindow(child.SubWindow());
        while (StrToInt(child.ZomN) < exponent)
            ZoomInCommand(frame_);
        while (StrToInt(child.ZomN) > exponent)
            ZoomOutCommand(frame_);
        QApplication::processEvents();
        const QRect shown(child.Image->mapTo(View(), QPoint(0, 0)), child.Image->size());
        child.SubWindow()->move(child.SubWindow()->pos() + View()->rect().center() -
                                shown.center());
        Repaint();
    }
    // Paints the view as the screen update does, synchronously: every widget
    // in it gets a paint event clipped to the part of it that shows.
    void Repaint() { View()->render(&screen_); }
    TMainForm& Frame() { return frame_; }

private:
    QWidget* View() const { return frame_.ClientArea()->viewport(); }

    // A window filled as the star-field command fills one: sized to the
    // picture, which lies at the origin.
    TChild& Window(QSize picture, Kind kind) {
        auto key = std::tuple{picture.width(), picture.height(), kind};
        if (const auto found = windows_.find(key); found != windows_.end())
            return *found->second;
        auto* child = new TChild(frame_);
        child->Image->SetGraphic(kind == Kind::Fits ? Frame(picture) : Ramps(picture));
        child->SetClientWidth(picture.width());
        child->SetClientHeight(picture.height());
        child->Image->setGeometry(QRect(QPoint(0, 0), picture));
        child->SetZoomBase();
        windows_.emplace(key, child);
        return *child;
    }

    static std::unique_ptr<TGraphic> Ramps(QSize picture) {
        auto bitmap = std::make_unique<TBitmap>(picture.width(), picture.height());
        for (int y = 0; y < picture.height(); ++y) {
            uint8_t* row = bitmap->ScanLine(y);
            for (int x = 0; x < picture.width(); ++x) {
                row[3 * x] = static_cast<uint8_t>(x + y);
                row[3 * x + 1] = static_cast<uint8_t>(x - y);
                row[3 * x + 2] = static_cast<uint8_t>(x ^ y);
            }
        }
        return bitmap;
    }
    static std::unique_ptr<TGraphic> Frame(QSize picture) {
        FitsImage image;
        image.width = picture.width();
        image.height = picture.height();
        image.bitpix = 16;
        std::vector<int16_t> values;
        for (int y = 0; y < picture.height(); ++y)
            for (int x = 0; x < picture.width(); ++x)
                values.push_back(static_cast<int16_t>((x * 7919 + y * 104729) % 3000));
        image.stored = std::move(values);
        return std::make_unique<TFitsFrame>(std::move(image), "");
    }

    TMainForm frame_;
    QImage screen_{kView, QImage::Format_ARGB32_Premultiplied};
    std::map<std::tuple<int, int, Kind>, TChild*> windows_;
};

void RepaintView(benchmark::State& state, Scene& scene, QSize picture, int exponent, Kind kind) {
    scene.Show(picture, exponent, kind);
    for (auto _ : state)
        scene.Repaint();
}

// One press of "+" and one of "-" from 100 percent, each followed by a repaint
// of the view, as the user sees a step.
void ZoomStepPair(benchmark::State& state, Scene& scene, QSize picture) {
    scene.Show(picture, 0);
    for (auto _ : state) {
        ZoomInCommand(scene.Frame());
        scene.Repaint();
        ZoomOutCommand(scene.Frame());
        scene.Repaint();
    }
}

const char* const kBaseline = "RepaintView/1280x800@100%";

// Prints the usual table, then each repaint's CPU time as a ratio to the
// baseline's (CPU time, as the machine may be shared).
class RatioReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override {
        for (const Run& run : runs)
            if (!run.error_occurred && run.run_type == Run::RT_Iteration)
                cpuTimes_[run.benchmark_name()] = run.GetAdjustedCPUTime();
        ConsoleReporter::ReportRuns(runs);
    }
    void Finalize() override {
        ConsoleReporter::Finalize();
        const auto baseline = cpuTimes_.find(kBaseline);
        if (baseline == cpuTimes_.end())
            return;
        std::printf("\nRepaint CPU time relative to %s:\n", kBaseline);
        for (const auto& [name, time] : cpuTimes_)
            if (name.starts_with("RepaintView/"))
                std::printf("  %-30s %5.2f\n", name.c_str(), time / baseline->second);
    }

private:
    std::map<std::string, double> cpuTimes_;
};

} // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);

    Scene scene;
    const QSize small(1280, 800), large(4000, 4000);
    const struct {
        const char* name;
        QSize picture;
        int exponent;
        Kind kind;
    } views[] = {{kBaseline, small, 0, Kind::Picture},
                 {"RepaintView/4000x4000@800%", large, 3, Kind::Picture},
                 {"RepaintView/4000x4000@100%", large, 0, Kind::Picture},
                 {"RepaintView/4000x4000@12.5%", large, -3, Kind::Picture},
                 {"RepaintView/FITS4000x4000@800%", large, 3, Kind::Fits},
                 {"RepaintView/FITS4000x4000@100%", large, 0, Kind::Fits},
                 {"RepaintView/FITS4000x4000@12.5%", large, -3, Kind::Fits}};
    for (const auto& view : views)
        benchmark::RegisterBenchmark(view.name, RepaintView, std::ref(scene), view.picture,
                                     view.exponent, view.kind)
            ->Unit(benchmark::kMicrosecond);
    benchmark::RegisterBenchmark("ZoomStepPair/1280x800", ZoomStepPair, std::ref(scene), small)
        ->Unit(benchmark::kMicrosecond);
    benchmark::RegisterBenchmark("ZoomStepPair/4000x4000", ZoomStepPair, std::ref(scene), large)
        ->Unit(benchmark::kMicrosecond);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return 0;
}
