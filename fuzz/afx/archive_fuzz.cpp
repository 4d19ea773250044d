// Reads arbitrary bytes as an archive of objects; every failure must be a framework exception.
#include "afx/CArchive.h"
#include "afx/CArray.h"
#include "afx/CMemFile.h"

#include <cstdint>
#include <memory>
#include <set>

namespace {

class CFuzzNode : public CObject {
    DECLARE_SERIAL(CFuzzNode)
public:
    void Serialize(CArchive& ar) override {
        ar >> name;
        values.Serialize(ar);
        names.Serialize(ar);
        ar >> schemaLike >> weight;
        if (schemaLike & 1) { // a raw block on the file, as bitmaps do
            DWORD size;
            ar >> size;
            if (size > ar.BytesRemaining())
                ar.Fail(CArchiveException::endOfFile);
            std::vector<BYTE> raw(size);
            if (ar.GetFile()->Read(raw.data(), size) != size)
                ar.Fail(CArchiveException::endOfFile);
        }
    }
    CString name;
    CArray<float> values;
    CStringArray names;
    std::int32_t schemaLike = 0;
    double weight = 0;
};
IMPLEMENT_SERIAL(CFuzzNode, CObject, 1)

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    CMemFile file(data, size);
    std::set<CObject*> seen;
    try {
        CArchive ar(&file, CArchive::load);
        while (ar.BytesRemaining() > 0) {
            CObject* object = ar.ReadObject(nullptr);
            if (object)
                seen.insert(object);
        }
    } catch (const CArchiveException&) {
    } catch (const CFileException&) {
    }
    for (CObject* object : seen)
        delete object;
    return 0;
}
