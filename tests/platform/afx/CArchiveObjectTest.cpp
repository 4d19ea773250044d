#include "afx/CArchive.h"
#include "afx/CFile.h"

#include "ArchiveHelpers.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <memory>

namespace {

// A picture: an id through the archive, then its pixels written straight onto the file, the way
// a bitmap appends a whole image file after its header fields.
class CPic : public CObject {
    DECLARE_SERIAL(CPic)
public:
    CPic() = default;
    CPic(std::int32_t pictureId, Bytes bytes = {}) : id(pictureId), pixels(std::move(bytes)) {}

    void Serialize(CArchive& ar) override {
        if (ar.IsStoring()) {
            ar << id << static_cast<DWORD>(pixels.size());
            ar.Flush();
            ar.GetFile()->Write(pixels.data(), static_cast<UINT>(pixels.size()));
        } else {
            DWORD size;
            ar >> id >> size;
            if (size > ar.BytesRemaining())
                ar.Fail(CArchiveException::endOfFile);
            pixels.resize(size);
            if (ar.GetFile()->Read(pixels.data(), size) != size)
                ar.Fail(CArchiveException::endOfFile);
        }
    }

    std::int32_t id = 0;
    Bytes pixels;
};
IMPLEMENT_SERIAL(CPic, CObject, 0)

class CVer : public CObject {
    DECLARE_SERIAL(CVer)
public:
    void Serialize(CArchive& ar) override {
        if (ar.IsStoring())
            ar << value;
        else
            ar >> value;
    }
    BYTE value = 9;
};
IMPLEMENT_SERIAL(CVer, CObject, 3)

const Bytes kNewPicClass = Cat({{0xFF, 0xFF, 0x00, 0x00, 0x04, 0x00}, Text("CPic")});
const Bytes kNewVerClass = Cat({{0xFF, 0xFF, 0x03, 0x00, 0x04, 0x00}, Text("CVer")});

Bytes Pattern(size_t n) {
    Bytes b(n);
    for (size_t i = 0; i < n; ++i)
        b[i] = static_cast<BYTE>(i * 7 + 3);
    return b;
}

} // namespace

TEST(CArchiveObjects, TagsForNullNewClassKnownClassAndBackReference) {
    CPic a(11), b(22);
    CVer v;
    const Bytes got =
        Stored([&](CArchive& ar) { ar << static_cast<CObject*>(nullptr) << &a << &b << &a << &v << &b; });
    const Bytes want = Cat({{0x00, 0x00}, // null
                            kNewPicClass,
                            {11, 0, 0, 0, 0, 0, 0, 0}, // class 1, object 2
                            {0x01, 0x80},
                            {22, 0, 0, 0, 0, 0, 0, 0}, // known class 1, object 3
                            {0x02, 0x00},              // object 2 again
                            kNewVerClass,
                            {9},            // class 4 (schema 3), object 5
                            {0x03, 0x00}}); // object 3 again
    EXPECT_EQ(got, want);

    Loaded(got, [](CArchive& ar) {
        CObject* null;
        CPic *a1, *b1, *a2, *b2;
        CVer* v1;
        ar >> null >> a1 >> b1 >> a2 >> v1 >> b2;
        const std::unique_ptr<CPic> ownA(a1), ownB(b1);
        const std::unique_ptr<CVer> ownV(v1);
        EXPECT_EQ(null, nullptr);
        ASSERT_TRUE(a1 && b1 && v1);
        EXPECT_EQ(a1->id, 11);
        EXPECT_EQ(b1->id, 22);
        EXPECT_EQ(a2, a1);
        EXPECT_EQ(b2, b1);
        EXPECT_EQ(v1->value, 9);
        EXPECT_TRUE(a1->IsKindOf(RUNTIME_CLASS(CPic)));
        EXPECT_FALSE(a1->IsKindOf(RUNTIME_CLASS(CVer)));
    });
}

TEST(CArchiveObjects, IndexesFrom0x7FFFUseTheLongForm) {
    std::vector<std::unique_ptr<CVer>> many;
    for (int i = 0; i < 0x7FFF; ++i) // objects 2 .. 0x8000
        many.push_back(std::make_unique<CVer>());
    CPic p1(1), p2(2);
    const Bytes got = Stored([&](CArchive& ar) {
        for (const auto& v : many)
            ar << v.get();
        ar << many.back().get() << many.front().get() << &p1 << &p2;
    });
    // Class CPic takes index 0x8001, p1 0x8002, p2 0x8003.
    const Bytes tail = Cat({{0xFF, 0x7F, 0x00, 0x80, 0x00, 0x00}, // object 0x8000
                            {0x02, 0x00},                         // object 2
                            kNewPicClass,
                            {1, 0, 0, 0, 0, 0, 0, 0},
                            {0xFF, 0x7F, 0x01, 0x80, 0x00, 0x80}, // class 0x8001
                            {2, 0, 0, 0, 0, 0, 0, 0}});
    ASSERT_GT(got.size(), tail.size());
    EXPECT_EQ(Bytes(got.end() - static_cast<std::ptrdiff_t>(tail.size()), got.end()), tail);

    Loaded(got, [&](CArchive& ar) {
        std::vector<std::unique_ptr<CVer>> back;
        for (size_t i = 0; i < many.size(); ++i) {
            CVer* v;
            ar >> v;
            back.emplace_back(v);
        }
        CVer *last, *first;
        CPic *q1, *q2;
        ar >> last >> first >> q1 >> q2;
        const std::unique_ptr<CPic> own1(q1), own2(q2);
        EXPECT_EQ(last, back.back().get());
        EXPECT_EQ(first, back.front().get());
        EXPECT_EQ(q1->id, 1);
        EXPECT_EQ(q2->id, 2);
    });
}

TEST(CArchiveObjects, RawBlocksOnTheFileInterleaveWithArchiveData) {
    test_support::TempDir dir;
    const CString path(dir.File("doc.psr"));
    CPic big(1, Pattern(10000)), small(2, Pattern(3)), empty(3);
    {
        CFile file(path, CFile::modeCreate | CFile::modeWrite);
        CArchive ar(&file, CArchive::store);
        ar << std::int32_t(42) << &big << CString("between") << &small << &empty << &big << CString("end");
        ar.Close();
    }
    CFile file(path, CFile::modeRead);
    CArchive ar(&file, CArchive::load);
    std::int32_t head;
    CString between, end;
    CPic *b, *s, *e, *again;
    ar >> head >> b >> between >> s >> e >> again >> end;
    const std::unique_ptr<CPic> ownB(b), ownS(s), ownE(e);
    EXPECT_EQ(head, 42);
    EXPECT_EQ(b->pixels, big.pixels);
    EXPECT_EQ(between, "between");
    EXPECT_EQ(s->pixels, small.pixels);
    EXPECT_TRUE(e->pixels.empty());
    EXPECT_EQ(again, b);
    EXPECT_EQ(end, "end");
    EXPECT_EQ(ar.BytesRemaining(), 0u);
}

TEST(CArchiveObjects, ClosingALoadingArchiveLeavesTheFileAtItsLogicalPosition) {
    test_support::TempDir dir;
    const CString path(dir.File("fiducials.bin"));
    {
        CFile file(path, CFile::modeCreate | CFile::modeWrite);
        CArchive ar(&file, CArchive::store);
        ar << std::int32_t(1) << std::int32_t(2) << CString("rest");
    } // the destructor flushes
    CFile file(path, CFile::modeRead);
    EXPECT_EQ(file.GetLength(), 13u);
    {
        CArchive ar(&file, CArchive::load);
        std::int32_t first;
        ar >> first;
        EXPECT_EQ(first, 1);
    }
    EXPECT_EQ(file.GetPosition(), 4u);
    CArchive ar(&file, CArchive::load);
    std::int32_t second;
    CString rest;
    ar >> second >> rest;
    EXPECT_EQ(second, 2);
    EXPECT_EQ(rest, "rest");
}

TEST(CArchiveObjects, BadReferencesRaiseTheArchiveException) {
    const auto readPic = [](CArchive& ar) {
        CPic* p;
        ar >> p;
        delete p;
    };
    const auto readTwoPics = [](CArchive& ar) {
        CPic* p;
        ar >> p;
        const std::unique_ptr<CPic> own(p);
        CPic* q;
        ar >> q;
    };
    const auto readPicThenVer = [](CArchive& ar) {
        CPic* p;
        ar >> p;
        const std::unique_ptr<CPic> own(p);
        CVer* v;
        ar >> v;
    };
    const auto readAny = [](CArchive& ar) {
        CObject* o;
        ar >> o;
        delete o;
    };
    const Bytes pic = Cat({kNewPicClass, {5, 0, 0, 0, 0, 0, 0, 0}});
    struct Case {
        const char* what;
        Bytes bytes;
        std::function<void(CArchive&)> read;
        int cause;
    };
    const Case cases[] = {
        {"unknown class", Cat({{0xFF, 0xFF, 0, 0, 4, 0}, Text("Nope")}), readAny,
         CArchiveException::badClass},
        {"wrong schema", Cat({{0xFF, 0xFF, 7, 0, 4, 0}, Text("CPic")}), readPic,
         CArchiveException::badSchema},
        {"class name too long", Cat({{0xFF, 0xFF, 0, 0, 200, 0}, Bytes(200, 'A')}), readAny,
         CArchiveException::badClass},
        {"class name cut short", {0xFF, 0xFF, 0, 0, 4, 0, 'C', 'P'}, readAny, CArchiveException::endOfFile},
        {"known-class tag before any class", {0x01, 0x80}, readAny, CArchiveException::badIndex},
        {"reference to an object not read", {0x05, 0x00}, readAny, CArchiveException::badIndex},
        {"object reference to a class slot", Cat({pic, {0x01, 0x00}}), readTwoPics,
         CArchiveException::badIndex},
        {"another class where one is expected", Cat({kNewVerClass, {9}}), readPic,
         CArchiveException::badClass},
        {"back-reference of another class", Cat({pic, {0x02, 0x00}}), readPicThenVer,
         CArchiveException::badClass},
        {"object data cut short", Cat({kNewPicClass, {5, 0, 0}}), readPic, CArchiveException::endOfFile},
        {"raw block beyond the file", Cat({kNewPicClass, {5, 0, 0, 0, 9, 0, 0, 0, 1, 2}}), readPic,
         CArchiveException::endOfFile},
        {"no tag at all", {0x00}, readAny, CArchiveException::endOfFile},
    };
    for (const Case& c : cases)
        EXPECT_EQ(LoadFailure(c.bytes, c.read), c.cause) << c.what;
}

TEST(CArchiveObjects, RegistryFindsClassesByExactName) {
    EXPECT_EQ(CRuntimeClass::FromName("CPic"), RUNTIME_CLASS(CPic));
    EXPECT_EQ(CRuntimeClass::FromName("cpic"), nullptr);
    EXPECT_EQ(CRuntimeClass::FromName("CObject"), nullptr);
    EXPECT_TRUE(RUNTIME_CLASS(CVer)->IsDerivedFrom(RUNTIME_CLASS(CObject)));
    CObject* plain = RUNTIME_CLASS(CPic)->CreateObject();
    const std::unique_ptr<CObject> own(plain);
    EXPECT_EQ(plain->GetRuntimeClass(), RUNTIME_CLASS(CPic));
}
