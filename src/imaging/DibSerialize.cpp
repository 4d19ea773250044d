// The serialized form of CDib and its class registration.

#include "Message.h"
#include "afx/CArchive.h"
#include "afx/CArray.h"
#include "imaging/Dib.h"

namespace imaging {

IMPLEMENT_SERIAL(CDib, CObject, 0)

void CDib::Serialize(CArchive& ar) {
    serialOk = 0;
    if (ar.IsStoring()) {
        ar << kSerialVersion << datPath << static_cast<int32_t>(sensorIndex) << static_cast<int32_t>(datLow)
           << static_cast<int32_t>(datHigh) << static_cast<int32_t>(flipped);
        ar.Write(datLut.data(), static_cast<UINT>(datLut.size()));
        afx::SerializeElements(ar, histogram.data(), histogram.size());
        serialOk = 1;
        // The BMP goes straight onto the file, after everything the archive holds so far.
        if (!WriteBmp(ar.GetFile())) {
            serialOk = 0;
            ar.Fail(CArchiveException::generic);
        }
        return;
    }
    try {
        Load(ar);
    } catch (...) {
        serialOk = 0;
        throw;
    }
}

void CDib::Load(CArchive& ar) {
    int32_t version = 0;
    int32_t value = 0;
    ar >> version >> datPath >> value;
    sensorIndex = value;
    serialOk = 1;
    if (version != kSerialVersion) {
        CString text;
        text.Format("DIB Version Conflict in Serialize. File is version %d, \nbut I can only read version %d",
                    version, kSerialVersion);
        ShowMessage(text);
        serialOk = 0;
    }
    ar >> value;
    datLow = value;
    ar >> value;
    datHigh = value;
    ar >> value;
    flipped = value;
    ar.ReadExact(datLut.data(), static_cast<UINT>(datLut.size()));
    // One block, not 4,096 calls of the archive per bitmap.
    afx::SerializeElements(ar, histogram.data(), histogram.size());
    // The archive hands the file over at the first byte it has not consumed: the BMP.
    if (!ReadBmpStream(ar.GetFile())) {
        serialOk = 0;
        ar.Fail(CArchiveException::generic);
    }
}

} // namespace imaging
