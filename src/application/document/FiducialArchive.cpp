// The fiducial archive beside the vehicle database: one entry per stored vehicle with the four
// sensors' fiducial and defect-image records, appended and read back by position.
//
// Entry (little-endian): int32 start mark, int32 CID, then for each sensor 0..3 an int32 count and
// that many records in their serialized form, then int32 end mark.

#include "document/VarnoluxDoc.h"

#include "afx/CArchive.h"
#include "afx/CFile.h"
#include "afx/FileCreation.h"
#include "afx/UiServices.h"

#include <array>
#include <cctype>
#include <cstdint>
#include <limits>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <vector>

using namespace document;

namespace {

constexpr std::uint32_t kEntryStartMark = 0x46494431u; // "1DIF"
constexpr std::uint32_t kEntryEndMark = 0x454E4446u;   // "FDNE"
// The smallest record: its fields and the header of an empty template image.
constexpr std::uint64_t kMinimumRecordBytes = 128;
// Positions travel as 32-bit signed values: an entry must begin below 2^31.
constexpr std::uint64_t kLastPosition = static_cast<std::uint64_t>(std::numeric_limits<std::int32_t>::max());

using RecordLists = std::array<std::vector<std::unique_ptr<CFeducialInfo>>, kSensorCount>;

enum class EntryRead { Complete, BadStartMark, BadCid, BadEndMark, NotInFile, CutShort, Refused };

bool SameIgnoringCase(const std::string& a, const std::string& b) {
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i])))
            return false;
    return true;
}

// Reports an archive that has reached the size limit once per path and run.
bool FirstFullReport(const CString& path) {
    static std::mutex mutex;
    static std::set<std::string> reported;
    std::lock_guard lock(mutex);
    return reported.insert(path.str()).second;
}

// Reads the entry at position into lists. Counts are bounded by the bytes left in the file.
// A record no fiducial can hold gives Refused with the reason.
EntryRead ReadEntry(CFile& file, int cid, int position, RecordLists& lists, std::string& reason) {
    if (position < 0 || static_cast<std::uint64_t>(position) >= file.GetLength())
        return EntryRead::NotInFile;
    file.Seek(position, CFile::begin);
    CArchive ar(&file, CArchive::load);
    try {
        std::uint32_t mark = 0;
        ar >> mark;
        if (mark != kEntryStartMark)
            return EntryRead::BadStartMark;
        std::int32_t storedCid = 0;
        ar >> storedCid;
        if (storedCid != cid)
            return EntryRead::BadCid;
        for (auto& list : lists) {
            std::int32_t count = 0;
            ar >> count;
            if (count < 0 || static_cast<std::uint64_t>(count) > ar.BytesRemaining() / kMinimumRecordBytes)
                return EntryRead::CutShort;
            for (std::int32_t i = 0; i < count; ++i) {
                auto info = std::make_unique<CFeducialInfo>();
                info->Serialize(ar); // runs the record's pipeline
                info->Process();
                list.push_back(std::move(info));
            }
        }
        ar >> mark;
        return mark == kEntryEndMark ? EntryRead::Complete : EntryRead::BadEndMark;
    } catch (const imaging::FiducialDataError& e) {
        ar.Abort();
        reason = e.Reason();
        return EntryRead::Refused;
    } catch (const CException&) {
        ar.Abort();
        return EntryRead::CutShort;
    }
}

} // namespace

void GetFiducialArchivePath(CString& path) {
    const std::string database = VehicleDatabasePath().str();
    // The file name's extension becomes .bin; a name without one gets it appended.
    std::string archive = database;
    const std::size_t name = archive.find_last_of("\\/");
    const std::size_t dot = archive.rfind('.');
    if (dot != std::string::npos && (name == std::string::npos || dot > name))
        archive.replace(dot, std::string::npos, ".bin");
    else
        archive += ".bin";
    // A database that itself ends in .bin keeps its own file: the archive is named after it.
    if (SameIgnoringCase(archive, database))
        archive = database + ".bin";
    path = archive.c_str();
}

void CVarnoluxDoc::ReportArchiveFailure(const CString& path, const CException& error) {
    CString line;
    line.Format("The fiducial archive %s could not be written: %s", path.GetString(),
                error.GetErrorMessage().GetString());
    AddToLog(line, 1);
}

std::int32_t CVarnoluxDoc::AppendFiducialArchiveEntry(int cid, const CString& path) {
    // A new archive is readable like the database beside it; a failure shows in the open below.
    afx::CreateFileIfAbsent(path, afx::kGroupReadableFileMode);
    CFile file;
    CFileException error;
    if (!file.Open(path,
                   CFile::modeCreate | CFile::modeNoTruncate | CFile::modeReadWrite | CFile::shareDenyWrite,
                   &error)) {
        ReportArchiveFailure(path, error);
        return -1;
    }
    std::uint64_t length = 0;
    try {
        length = file.GetLength();
    } catch (const CException& e) {
        file.Abort();
        ReportArchiveFailure(path, e);
        return -1;
    }
    if (length > kLastPosition) {
        if (FirstFullReport(path)) {
            CString line;
            line.Format(
                "The fiducial archive %s has reached its size limit of 2 GB; no further fiducials are "
                "archived.",
                path.GetString());
            AddToLog(line, 1);
        }
        file.Abort();
        return -1;
    }
    try {
        file.Seek(static_cast<std::int64_t>(length), CFile::begin);
        CArchive ar(&file, CArchive::store);
        ar << kEntryStartMark << static_cast<std::int32_t>(cid);
        for (const auto& list : FiducialLists) {
            std::int32_t count = 0;
            for (const CFeducialInfo* info : list)
                count += info != nullptr;
            ar << count;
            for (CFeducialInfo* info : list)
                if (info != nullptr)
                    info->Serialize(ar);
        }
        ar << kEntryEndMark;
        ar.Close();
        file.Flush();
        file.Close();
    } catch (const CException& e) {
        // No partial entry stays behind.
        try {
            if (file.IsOpen())
                file.SetLength(length);
        } catch (const CException&) {
        }
        file.Abort();
        ReportArchiveFailure(path, e);
        return -1;
    }
    return static_cast<std::int32_t>(length);
}

int CVarnoluxDoc::LoadFiducialArchiveEntry(int cid, int position, const CString& path) {
    if (position == -1)
        return 1;
    RestoreFiducialBackgrounds();
    for (auto& list : FiducialLists) {
        for (CFeducialInfo* info : list)
            delete info;
        list.RemoveAll();
    }

    int result = 1;
    CFile file;
    if (file.Open(path, CFile::modeRead | CFile::shareDenyWrite)) {
        RecordLists read;
        EntryRead outcome = EntryRead::CutShort;
        std::string reason;
        try {
            outcome = ReadEntry(file, cid, position, read, reason);
        } catch (const CException&) {
        }
        file.Abort();
        switch (outcome) {
        case EntryRead::Complete:
            break;
        case EntryRead::BadStartMark:
            AfxMessageBox("Error reading fiducials file. Confirmation number is invalid.", MB_ICONERROR);
            break;
        case EntryRead::BadCid:
            AfxMessageBox("Error. Vehicle CID does not match in fiducilas archive file.", MB_ICONERROR);
            break;
        case EntryRead::BadEndMark:
            AfxMessageBox("Error. Confirmation end value is invalid.", MB_ICONERROR);
            break;
        case EntryRead::NotInFile:
            AfxMessageBox("Error reading fiducials file. The vehicle's entry is not in the file.",
                          MB_ICONERROR);
            break;
        case EntryRead::CutShort:
            AfxMessageBox("Error reading fiducials file. The vehicle's entry is cut short or damaged.",
                          MB_ICONERROR);
            break;
        case EntryRead::Refused: {
            CString text;
            text.Format("Error reading fiducials file %s. The vehicle's entry is damaged: %s.",
                        path.GetString(), reason.c_str());
            AfxMessageBox(text, MB_ICONERROR);
            break;
        }
        }
        if (outcome != EntryRead::Complete)
            result = 0;
        // A complete entry, or one whose closing mark alone is wrong, replaces the lists.
        if (outcome == EntryRead::Complete || outcome == EntryRead::BadEndMark)
            for (int s = 0; s < kSensorCount; ++s)
                for (auto& info : read[s])
                    FiducialLists[s].Add(info.release());
    }

    for (int s = 0; s < kSensorCount; ++s)
        for (CFeducialInfo* info : FiducialLists[s]) {
            if (result == 1)
                info->Process();
            // Saved whatever the result, so that taking the pictures off again restores the image.
            if (SensorBitmaps[s] != nullptr)
                SensorBitmaps[s]->CopyRoiToImage8(info->background.get(), info->roiTopLeft.x,
                                                  info->roiTopLeft.y, info->roiBottomRight.x,
                                                  info->roiBottomRight.y);
        }
    if (result == 1) {
        CadOverlayStale = 1;
        InvalidateBitmapViews();
    }
    PaintFiducialImages();
    return result;
}
