// The scan's defect list from the inspection system, appended to the current defects.
#include "document/VarnoluxDoc.h"

#include "QvtFetchConnection.h"

#include "afx/UiServices.h"
#include "qvtlink/QvtLink.h"

#include <cstdlib>
#include <cstring>
#include <new>

namespace {

// The list as the client library handed it over, when it can be used: a successful request with a
// count within the library's configured limit and a buffer for every record counted.
bool UsableList(int result, int count, const QvtDefectRecord* list) {
    if (result != QVT_RESULT_OK || count < 0)
        return false;
    QvtLinkConfig config{};
    QvtLinkGetConfig(&config);
    if (static_cast<unsigned long long>(count) > config.maxDefects)
        return false;
    return count == 0 || list != nullptr;
}

} // namespace

int CVarnoluxDoc::GetQvtDefects() {
    CWaitCursor wait;
    int result = 0;
    {
        QvtFetchConnection connection;
        if (connection.Connected()) {
            QVTSetUnits(QVT_UNITS_PIXELS);
            QvtStatus status{};
            if (QVTGetStatus(&status) != QVT_RESULT_OK)
                AfxMessageBox("Error getting status!", MB_OK | MB_ICONEXCLAMATION);

            int count = 0;
            QvtDefectRecord* received = nullptr;
            const int request = QVTGetDefList(&count, &received);
            QvtDefectListPtr list(received);
            if (!UsableList(request, count, list.get())) {
                // Nothing is appended and the scan must not pass for one without defects.
                AddToLog("***** Error: Failed to get the defect list from QVT *****", 1);
            } else {
                CurrentDefects.step1Done = 0;
                CurrentDefects.step2Done = 0;
                CString line;
                line.Format("Received %d defects from QVT", count);
                AddToLog(line, 1);
                for (int i = 0; i < count; ++i) {
                    QvtDefectRecord& record = list.get()[i];
                    record.X = record.X + static_cast<float>(FiducialAdjustX);
                    record.Y = record.Y - static_cast<float>(FiducialAdjustY);
                }
                for (int i = 0; i < count; ++i) {
                    void* copy = std::malloc(sizeof(QvtDefectRecord));
                    if (!copy)
                        throw std::bad_alloc();
                    std::memcpy(copy, &list.get()[i], sizeof(QvtDefectRecord));
                    CurrentDefects.defects.Add(copy);
                }
                list.reset();
                ++CadRevision;
                InvalidateMaskViews();
                InvalidateBitmapViews();
                afx::Ui().PumpPendingEvents();
                result = 1;
            }
        }
    }
    CadOverlayStale = 1;
    return result;
}
