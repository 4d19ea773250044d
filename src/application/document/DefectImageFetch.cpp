// Small images around the defects in the tool area, fetched from every sensor and kept as
// defect-image records in the sensors' fiducial lists.
#include "document/DefectProcessing.h"
#include "document/VarnoluxDoc.h"

#include "QvtFetchConnection.h"

#include "afx/UiServices.h"
#include "imaging/RoiClip.h"
#include "qvtlink/QvtLink.h"

#include <algorithm>
#include <memory>
#include <utility>
#include <vector>

using imaging::DibPoint;

namespace {

// Pixels on each side of the defect to the square's corners.
constexpr int kDefectImageReach = 11;

} // namespace

int CVarnoluxDoc::GetDefectImages() {
    CWaitCursor wait;
    // The defects' pixels count rows from the bottom of the image step 1 classified them against.
    const imaging::DibSize size = document::MaskImageSize(*this);
    const int W = size.cx;
    const int H = size.cy;

    // The positions of the tool-area defects, taken before the first pump: whatever runs inside it
    // may clear or reprocess the defects.
    std::vector<DibPoint> positions;
    if (CurrentDefects.step1Done == 1 && CurrentDefects.records) {
        for (int i = 0; i < CurrentDefects.defects.GetSize(); ++i) {
            const DefectProcessRecord& record = CurrentDefects.records[i];
            if (record.defectClass == 3)
                positions.push_back({record.pixelX, record.pixelY});
        }
    }

    // When no connection can be made here, every region request tries again on its own.
    QvtFetchConnection connection;
    std::vector<std::pair<int, const CFeducialInfo*>> added;
    for (const DibPoint& pixel : positions) {
        DibPoint a{pixel.x - kDefectImageReach, pixel.y - kDefectImageReach};
        DibPoint b{pixel.x + kDefectImageReach, pixel.y + kDefectImageReach};
        imaging::ClipRoiToImage(a, b, W, H);
        const int w = b.x - a.x - 1;
        const int h = b.y - a.y - 1;
        if (w <= 0 || h <= 0)
            continue;
        // The same square on the inspection system's image: the fiducial adjustment undone, rows
        // counted from the top, moved back inside the image where it would leave it, so that the
        // region always holds exactly the record's w by h pixels.
        const int left = std::clamp(a.x - FiducialAdjustX, -1, W - w - 1);
        const int top = std::clamp(H - b.y + FiducialAdjustY, -1, H - h - 1);
        const DibPoint regionA{left, top};
        const DibPoint regionB{left + w + 1, top + h + 1};

        for (int s = 0; s < document::kSensorCount; ++s) {
            afx::Ui().PumpPendingEvents();
            auto record = std::make_unique<CFeducialInfo>(w, h, a.x, a.y, b.x, b.y);
            record->roiType = 1;
            const bool connected = QVTIsConnected() != 0;
            if (!record->templateImage->GetQvtRoiImage(regionA.x, regionA.y, regionB.x, regionB.y, s)) {
                AddToLog("Error getting defect image from QVT.", 1);
                if (connected && !QVTIsConnected()) {
                    // Cut off (closed by the operator or lost): the images stay as they were before
                    // the fetch, without the squares it had added.
                    RemoveDefectImages(added);
                    return 0;
                }
                continue;
            }
            // The pixels under the square are those of the image it is painted on now, the other
            // pictures taken off.
            RestoreFiducialBackgrounds();
            const CDib* sensorBitmap = SensorBitmaps[static_cast<size_t>(s)];
            if (sensorBitmap && sensorBitmap->HasPixels())
                sensorBitmap->CopyRoiToImage8(record->background.get(), a.x, a.y, b.x, b.y);
            record->offsetTriggerError = 1;
            record->displayGain = 1.0;
            record->displayOffset = 0;
            record->sensor = s;
            record->Process();
            record->SetDisplayLevels();
            record->Process();
            added.emplace_back(s, record.get());
            FiducialLists[static_cast<size_t>(s)].Add(record.release());
            PaintFiducialImages();
        }
    }
    return added.empty() ? 0 : 1;
}

void CVarnoluxDoc::RemoveDefectImages(const std::vector<std::pair<int, const CFeducialInfo*>>& records) {
    RestoreFiducialBackgrounds();
    for (const auto& [sensor, record] : records) {
        // Those that something run in a pump has removed meanwhile are gone already.
        const int at = FiducialIndex(sensor, record);
        if (at < 0)
            continue;
        delete FiducialLists[static_cast<size_t>(sensor)][at];
        FiducialLists[static_cast<size_t>(sensor)].RemoveAt(at);
    }
    PaintFiducialImages();
}
