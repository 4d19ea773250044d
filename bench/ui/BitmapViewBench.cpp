// Repaint of the sensor bitmap view for a 4096 x 4096 sensor image with the CAD overlay, at zoom 1, 0.25
// and 4, as a ratio to plain QPainter calls doing the view's work into a target of the same size: the
// background filled where the image does not cover the target, and the image prepared once per zoom (scaled
// to the zoom, at most 1, with the overlay's 40 polylines drawn into it) blitted, or at zoom 4 the zoom-1
// image stretched and the polylines drawn on top; and a key-driven calibration change until the view has
// repainted.

#include "ui/bitmap/view/BitmapView.h"

#include "document/VarnoluxDoc.h"

#include "afx/ProfileSettings.h"
#include "afx/RecordingUiServices.h"
#include "afx/StartupFolder.h"
#include "benchsupport/Summary.h"

#include <QApplication>
#include <QImage>
#include <QPainter>
#include <QPolygon>
#include <QRegion>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace {

constexpr int kSide = 4096;
constexpr QSize kClient(1280, 1024);

struct Fixture {
    Fixture() {
        profile = std::make_shared<afx::MemoryProfileSettings>();
        profile->WriteProfileString(afx::kProfileSection, "MaximumZoom", "4.0");
        afx::SetProfile(profile);
        afx::SetUi(std::make_shared<afx::RecordingUiServices>());
        doc = std::make_unique<CVarnoluxDoc>();
        auto* image = new imaging::CDib(kSide, kSide, 8);
        image->CreateSection();
        image->MakePalette();
        for (int y = 0; y < kSide; ++y)
            for (int x = 0; x < kSide; ++x)
                image->Bits()[static_cast<size_t>(y) * image->RowStride() + x] =
                    static_cast<uint8_t>((x ^ y) & 255);
        delete doc->SensorBitmaps[0];
        doc->SensorBitmaps[0] = image;
        doc->SensorImageLive[0] = 1;
        // 40 boundary lines of 2000 points each across the image.
        doc->ResetCalibration();
        doc->yOffset = kSide;
        for (int line = 0; line < 40; ++line) {
            for (int k = 0; k < 2000; ++k) {
                const double t = k / 1999.0;
                doc->BoundaryPoints[0].Add(static_cast<float>(100 + 3800 * t));
                doc->BoundaryPoints[0].Add(0.0f);
                doc->BoundaryPoints[0].Add(static_cast<float>(100 + line * 95 + 40 * std::sin(t * 20)));
            }
            doc->PointsPerLine[0].Add(2000);
        }
        doc->BitmapCadOverlay = 1;
        view = std::make_unique<ui::bitmap::view::BitmapView>(*doc);
        view->resize(kClient);
        target = QImage(kClient, QImage::Format_ARGB32_Premultiplied);
        // The same pixels as a Qt image, upright.
        plain = QImage(kSide, kSide, QImage::Format_Grayscale8);
        for (int y = 0; y < kSide; ++y)
            std::memcpy(plain.scanLine(kSide - 1 - y),
                        image->Bits() + static_cast<size_t>(y) * image->RowStride(), kSide);
    }
    void Repaint() { view->render(&target); }

    // What the view prepares when its zoom changes: the image at the zoom (at most 1), flipped upright,
    // and the overlay's lines at the zoom, drawn into that image where it is at the zoom.
    void PreparePlain(double zoom) {
        peerZoom = zoom;
        const double cacheZoom = std::min(zoom, 1.0);
        const int side = static_cast<int>(kSide * cacheZoom);
        peerCache = QImage(side, side, QImage::Format_RGB32);
        {
            QPainter painter(&peerCache);
            painter.setCompositionMode(QPainter::CompositionMode_Source);
            painter.scale(cacheZoom, cacheZoom);
            painter.drawImage(0, 0, plain);
        }
        peerLines.clear();
        for (int line = 0; line < 40; ++line) {
            QPolygon polyline;
            for (int k = 0; k < 2000; ++k) {
                const double t = k / 1999.0;
                const double y = kSide - (100 + line * 95 + 40 * std::sin(t * 20));
                polyline << QPoint(static_cast<int>((100 + 3800 * t) * zoom), static_cast<int>(y * zoom));
            }
            peerLines.push_back(polyline);
        }
        if (zoom <= 1.0) {
            QPainter painter(&peerCache);
            DrawPlainLines(painter);
        }
    }
    void DrawPlainLines(QPainter& painter) {
        painter.setPen(QPen(Qt::white, 1));
        for (const QPolygon& line : peerLines)
            painter.drawPolyline(line);
    }
    // The background is filled only where the image leaves the target uncovered, as the view fills it.
    void PlainDraw() {
        QPainter painter(&target);
        const int side = static_cast<int>(kSide * peerZoom);
        for (const QRect& r : QRegion(target.rect()).subtracted(QRect(0, 0, side, side)))
            painter.fillRect(r, Qt::darkGray);
        if (peerZoom <= 1.0) {
            painter.drawImage(0, 0, peerCache);
        } else {
            painter.drawImage(QRect(0, 0, side, side), peerCache);
            DrawPlainLines(painter);
        }
    }

    std::shared_ptr<afx::MemoryProfileSettings> profile;
    std::unique_ptr<CVarnoluxDoc> doc;
    std::unique_ptr<ui::bitmap::view::BitmapView> view;
    QImage target;
    QImage plain;
    double peerZoom = 1.0;
    QImage peerCache;
    std::vector<QPolygon> peerLines;
};

Fixture& Shared() {
    static Fixture fixture;
    return fixture;
}

double Milliseconds(auto&& f) {
    const auto start = std::chrono::steady_clock::now();
    f();
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}

void BM_RepaintWithOverlay(benchmark::State& state) {
    Fixture& f = Shared();
    const double zoom = state.range(0) / 100.0;
    f.view->SetZoom(zoom);
    f.Repaint(); // rebuilds the display at this zoom
    f.PreparePlain(zoom);
    double view = 0.0;
    double plain = 0.0;
    for (auto _ : state) {
        view += Milliseconds([&] { f.Repaint(); });
        plain += Milliseconds([&] { f.PlainDraw(); });
    }
    const double n = static_cast<double>(state.iterations());
    state.counters["view_ms"] = view / n;
    state.counters["plain_ms"] = plain / n;
    state.counters["ratio"] = view / plain;
}
BENCHMARK(BM_RepaintWithOverlay)->Arg(100)->Arg(25)->Arg(400)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_KeyCalibrationChangeToRepaint(benchmark::State& state) {
    Fixture& f = Shared();
    f.view->SetZoom(1.0);
    f.doc->locked = 0;
    f.Repaint();
    int step = 0;
    for (auto _ : state) {
        // Ctrl + Page Down and Ctrl + Page Up in turn, as the alignment tool sends them.
        f.view->SendKeyDown(++step % 2 ? document::kKeyPageDown : document::kKeyPageUp,
                            static_cast<UINT>(document::KeyFlags::AsCtrl));
        f.Repaint();
    }
}
BENCHMARK(BM_KeyCalibrationChangeToRepaint)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    int qtArgc = 1; // Qt sees the program's name only; the rest are the benchmark's flags
    QApplication app(qtArgc, argv);
    // The document's log pages go to a start-up folder of the run's own.
    char folder[] = "/tmp/bitmap-view-bench-XXXXXX";
    if (::mkdtemp(folder) == nullptr)
        return 1;
    afx::SetStartupFolder(folder);
    bench_support::SummaryReporter summary;
    if (!bench_support::Run(&argc, &argv, summary, {}))
        return 1;
    std::printf("\n");
    for (const auto& [arg, zoom] : {std::pair{"100", "1"}, {"25", "0.25"}, {"400", "4"}}) {
        const bench_support::Median* repaint = summary.Find(std::string("BM_RepaintWithOverlay/") + arg);
        if (repaint && repaint->counters.count("ratio"))
            summary.PrintValue(
                std::string("view repaint / plain QPainter blit of the prepared image at zoom ") + zoom,
                repaint->counters.at("ratio"), "", bench_support::Goal::kAtMost, 1.5);
    }
    std::filesystem::remove_all(folder);
    return 0;
}
