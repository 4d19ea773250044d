// Repaint of the mask view for a 2,000 x 1,500 mask (40 boundary lines, 25 zones, 30 defects) in a
// 1,280 x 960 view, at 1:1 and at the maximum zoom (the MaximumZoom setting at 4 here), against a
// plain QPainter::drawImage of the same visible pixels onto the same kind of surface. The view's
// display is composed before timing: a repaint only draws. Offscreen platform; prints the ratios.

#include "QtBenchmarkApp.h"

#include "ui/mask/view/MaskView.h"

#include "afx/ProfileSettings.h"
#include "afx/RecordingUiServices.h"
#include "afx/StartupFolder.h"
#include "benchsupport/Summary.h"
#include "document/ProgramSettings.h"
#include "document/VarnoluxDoc.h"

#include "qvtlink/QvtLink.h"

#include <QApplication>
#include <QImage>
#include <QPainter>

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

constexpr int kWidth = 2000;
constexpr int kHeight = 1500;
constexpr int kLinesEachWay = 20;
constexpr int kViewWidth = 1280;
constexpr int kViewHeight = 960;
constexpr double kMaximumZoom = 4.0;

struct Setup {
    fs::path home;
    std::unique_ptr<CVarnoluxDoc> doc;
    std::unique_ptr<ui::mask::view::MaskView> view;

    Setup() {
        std::string folder = (fs::temp_directory_path() / "mask-view-bench-XXXXXX").string();
        if (::mkdtemp(folder.data()) == nullptr)
            std::abort();
        home = folder;
        afx::SetStartupFolder(home.c_str());
        auto profile = std::make_shared<afx::MemoryProfileSettings>();
        document::kMaximumZoomSetting.Write("4.0", *profile);
        afx::SetProfile(profile);
        afx::SetUi(std::make_shared<afx::RecordingUiServices>());

        doc = std::make_unique<CVarnoluxDoc>();
        SMLTransform identity;
        doc->forward = identity;
        doc->inverse = identity;
        doc->xOffset = doc->yOffset = 0;
        doc->scale = 1.0;
        doc->skew = 0.0;
        CDib*& sensor = doc->SensorBitmaps[0];
        delete sensor;
        sensor = new CDib(kWidth, kHeight, 8);
        sensor->CreateSection();
        for (int l = 0; l < kLinesEachWay; ++l) {
            const double x = (l + 0.5) * kWidth / kLinesEachWay;
            const double y = (l + 0.5) * kHeight / kLinesEachWay;
            double across[6] = {0.0, y, 0.0, double(kWidth), y, 0.0};
            double down[6] = {x, 0.0, 0.0, x, double(kHeight), 0.0};
            doc->AddBoundaryPolyline(across, 2);
            doc->AddBoundaryPolyline(down, 2);
        }
        doc->EdgeTolerance = 10;
        doc->ToolTolerance = 16;
        doc->OnNewMask();
        const int height = doc->ScannerMask[0]->Height();
        for (int i = 0; i < 5; ++i)
            for (int j = 0; j < 5; ++j)
                doc->AddZoneSeed((4 * i + 1) * kWidth / kLinesEachWay,
                                 height - (4 * j + 1) * kHeight / kLinesEachWay);
        for (int k = 0; k < 30; ++k) {
            auto* defect = static_cast<QvtDefectRecord*>(std::malloc(sizeof(QvtDefectRecord)));
            *defect = {float(60 * k + 30), float(45 * k + 20), 6.0f, 6.0f, 30.0f};
            doc->CurrentDefects.defects.Add(defect);
        }

        view = std::make_unique<ui::mask::view::MaskView>(*doc, nullptr);
        view->resize(kViewWidth, kViewHeight);
        view->show();
        QApplication::processEvents();
    }
    ~Setup() {
        view.reset();
        doc.reset();
        afx::SetUi(nullptr);
        std::error_code ec;
        fs::remove_all(home, ec);
    }

    // The view at the zoom with the mask's centre in the middle, its display composed.
    void ShowAt(double zoom) {
        view->SetZoom(zoom);
        view->CenterMask();
        QImage warm(kViewWidth, kViewHeight, QImage::Format_ARGB32_Premultiplied);
        view->render(&warm);
    }

    // The display pixels the view shows, top-down, as a plain grey image.
    QImage VisiblePixels() const {
        const CDib* display = doc->MaskDisplayBitmap[0];
        const QRect shown(view->Geometry().PanX(), view->Geometry().PanY(), display->Width(),
                          display->Height());
        const QRect part = shown & QRect(0, 0, kViewWidth, kViewHeight);
        QImage image(part.size(), QImage::Format_Grayscale8);
        for (int r = 0; r < part.height(); ++r) {
            const int fromTop = part.top() - shown.top() + r;
            const std::uint8_t* row =
                display->Bits() +
                static_cast<std::size_t>(display->Height() - 1 - fromTop) * display->RowStride() +
                (part.left() - shown.left());
            std::copy(row, row + part.width(), image.scanLine(r));
        }
        return image;
    }
};

// Made on first use; dropped in main while the application object still lives.
std::unique_ptr<Setup> shared;

Setup& Shared() {
    if (!shared)
        shared = std::make_unique<Setup>();
    return *shared;
}

double ZoomOf(const benchmark::State& state) {
    return state.range(0) == 0 ? kMaximumZoom : 1.0;
}

void MaskViewRepaint(benchmark::State& state) {
    Setup& s = Shared();
    s.ShowAt(ZoomOf(state));
    QImage target(kViewWidth, kViewHeight, QImage::Format_ARGB32_Premultiplied);
    for (auto _ : state) {
        s.view->render(&target);
        benchmark::DoNotOptimize(target.constBits());
    }
    state.counters["zoom"] = s.view->Geometry().Zoom();
    state.counters["display_Mpx"] =
        double(s.doc->MaskDisplayBitmap[0]->Width()) * s.doc->MaskDisplayBitmap[0]->Height() / 1e6;
}

void PlainDrawImage(benchmark::State& state) {
    Setup& s = Shared();
    s.ShowAt(ZoomOf(state));
    const QImage pixels = s.VisiblePixels();
    const QPoint at(std::max(0, s.view->Geometry().PanX()), std::max(0, s.view->Geometry().PanY()));
    QImage target(kViewWidth, kViewHeight, QImage::Format_ARGB32_Premultiplied);
    for (auto _ : state) {
        QPainter painter(&target);
        painter.drawImage(at, pixels);
        painter.end();
        benchmark::DoNotOptimize(target.constBits());
    }
    state.counters["visible_Mpx"] = double(pixels.width()) * pixels.height() / 1e6;
}

} // namespace

// Argument 1: zoom 1:1; argument 0: the maximum zoom.
BENCHMARK(MaskViewRepaint)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->MinTime(1.0)->UseRealTime();
BENCHMARK(PlainDrawImage)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->MinTime(1.0)->UseRealTime();

int main(int argc, char** argv) {
    const QtBenchmarkApp qt(argv);
    bench_support::SummaryReporter summary;
    if (!bench_support::Run(&argc, &argv, summary, {.repetitions = 5, .interleave = true}))
        return 1;
    shared.reset();
    std::printf("\nratios of the median times per repaint (above 1: the view is slower)\n");
    summary.PrintRatio("mask view repaint / plain drawImage, zoom 1:1", "MaskViewRepaint/1",
                       "PlainDrawImage/1", bench_support::Goal::kAtMost, 1.5);
    summary.PrintRatio("mask view repaint / plain drawImage, maximum zoom", "MaskViewRepaint/0",
                       "PlainDrawImage/0", bench_support::Goal::kAtMost, 1.5);
    return 0;
}
