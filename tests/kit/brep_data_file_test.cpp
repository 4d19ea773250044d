#include "kit_test_support.h"
#include "support/CommaDecimalLocale.h"
#include "support/occt_fixtures.h"

#include "kit/IwAttributeLists.h"
#include "kit/IwBSplineCurve.h"
#include "kit/IwBSplineSurface.h"
#include "kit/IwBrepData.h"
#include "kit/IwIges.h"

#include <gtest/gtest.h>

#include <fstream>
#include <memory>
#include <sstream>

using namespace kittest;

namespace {

IwCurve* Line(IwContext& context, IwVector3d a, IwVector3d b, bool twoD) {
    IwNurbsCurveStore store;
    store.Allocate(1, 1);
    store.controlPoints = {{a.x, a.y, twoD ? IW_NO_Z : a.z, IW_NO_WEIGHT},
                           {b.x, b.y, twoD ? IW_NO_Z : b.z, IW_NO_WEIGHT}};
    store.knots = {0, 0, 1, 1};
    IwBSplineCurve* curve = nullptr;
    IwBSplineCurve::CreateFromStore(context, store, curve);
    return curve;
}

// The one-face brep of the golden files: the square 10 x 10 in the plane z = 0 on a bilinear surface.
std::unique_ptr<IwBrep> OneFaceBrep(IwContext& context) {
    const IwVector3d corners[4] = {{0, 0, 0}, {10, 0, 0}, {10, 10, 0}, {0, 10, 0}};
    const IwVector3d uv[4] = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}};
    IwBrepTables t;
    t.regions.Add({std::nullopt, 0, 1, 1});
    t.shells.Add({std::nullopt, IW_SHELL_FACEUSE, 1, 0, 0, 0, 2});
    t.faceuses.Add({std::nullopt, 0, 1});
    t.faceuses.Add({std::nullopt, 0, 0});
    t.faces.Add({std::nullopt, 0.001, 0, 0, 1, IwExtent2d(0, 0, 1, 1), 0});
    t.loops.Add({std::nullopt, IW_LOOP_EDGEUSE, 0, 0, 4, std::nullopt, std::nullopt});
    IwTA<IwCurve*> uvCurves, curves;
    for (int i = 0; i < 4; ++i) {
        IwEUData eu;
        eu.edge = i;
        eu.uvCurve = i;
        eu.nextEU = (i + 1) % 4;
        eu.mateNextEU = -((i + 3) % 4) - 1;
        t.edgeuses.Add(eu);
        t.edges.Add(
            {std::nullopt, 0.001, IwExtent1d(0, 1), uint32_t(i), uint32_t(i), uint32_t((i + 1) % 4), i});
        t.vertices.Add({std::nullopt, 0.001, corners[i]});
        uvCurves.Add(Line(context, uv[i], uv[(i + 1) % 4], true));
        curves.Add(Line(context, corners[i], corners[(i + 1) % 4], false));
    }
    IwNurbsSurfaceStore store;
    store.Allocate(1, 1, 1, 1);
    store.At(0, 0) = {0, 0, 0, IW_NO_WEIGHT};
    store.At(0, 1) = {0, 10, 0, IW_NO_WEIGHT};
    store.At(1, 0) = {10, 0, 0, IW_NO_WEIGHT};
    store.At(1, 1) = {10, 10, 0, IW_NO_WEIGHT};
    store.knotsU = store.knotsV = {0, 0, 1, 1};
    IwBSplineSurface* surface = nullptr;
    IwBSplineSurface::CreateFromStore(context, store, surface);
    IwTA<IwSurface*> surfaces;
    surfaces.Add(surface);
    auto brep = std::unique_ptr<IwBrep>(new (context) IwBrep(context));
    EXPECT_EQ(brep->AdoptTopology(t, uvCurves, curves, surfaces), IW_SUCCESS) << iwos_GetLastErrorMessage();
    brep->SetTolerance(0.1);
    return brep;
}

std::string Write(const IwBrepData& data, IwFileType type, int version = IW_FILE_VERSION_INITIAL,
                  IwAttributeTable* table = nullptr) {
    std::ostringstream out(std::ios::binary);
    EXPECT_EQ(data.WriteToStream(out, type, version, table), IW_SUCCESS) << iwos_GetLastErrorMessage();
    return out.str();
}

IwStatus Read(IwContext& context, const std::string& bytes, IwFileType type,
              std::unique_ptr<IwBrepData>& data, int version = IW_FILE_VERSION_INITIAL,
              IwAttributeTable* table = nullptr) {
    std::istringstream in(bytes, std::ios::binary);
    IwBrepData* raw = nullptr;
    IwStatus status = IwBrepData::ReadFromStream(context, in, raw, type, version, table);
    data.reset(raw);
    return status;
}

bool SameGeometry(const IwTA<IwCurve*>& a, const IwTA<IwCurve*>& b) {
    if (a.GetSize() != b.GetSize()) {
        return false;
    }
    for (int i = 0; i < a.GetSize(); ++i) {
        if (!(static_cast<IwBSplineCurve*>(a[i])->GetStore() ==
              static_cast<IwBSplineCurve*>(b[i])->GetStore())) {
            return false;
        }
    }
    return true;
}

} // namespace

// Both forms are the same in every locale: written byte for byte as in C, and read back.
class KitBrepDataFileInLocale : public test_support::LocaleTest {};
VARNOLUX_IN_BOTH_LOCALES(KitBrepDataFileInLocale);

TEST_P(KitBrepDataFileInLocale, GoldenFilesMatchTheWriterAndReadBack) {
    IwContext context;
    auto brep = OneFaceBrep(context);
    IwBrepData data(context, 1);
    ASSERT_EQ(data.FromBrep(*brep), IW_SUCCESS);
    for (auto [type, file] : {std::pair{IwFileType_Text, "one_face.brep.txt"},
                              std::pair{IwFileType_Binary, "one_face.brep.bin"}}) {
        const std::string golden = Slurp(DataFile(file));
        ASSERT_FALSE(golden.empty());
        EXPECT_EQ(Write(data, type), golden) << file;

        std::unique_ptr<IwBrepData> read;
        ASSERT_EQ(Read(context, golden, type, read), IW_SUCCESS)
            << file << ": " << iwos_GetLastErrorMessage();
        EXPECT_TRUE(read->m_tables == brep->GetTables()) << file;
        EXPECT_EQ(read->m_dBrepTolerance, 0.1);
        EXPECT_EQ(read->m_lManifold, 0);
        EXPECT_EQ(read->m_color[0], 1.0);
        EXPECT_TRUE(SameGeometry(read->m_uvCurves, brep->GetUVCurves())) << file;
        EXPECT_TRUE(SameGeometry(read->m_curves3d, brep->Get3DCurves())) << file;
        EXPECT_EQ(read->m_uvCurves[0]->GetDimension(), 2);
        ASSERT_EQ(read->m_surfaces.GetSize(), 1);
        EXPECT_TRUE(static_cast<IwBSplineSurface*>(read->m_surfaces[0])->GetStore() ==
                    static_cast<IwBSplineSurface*>(brep->GetSurfaces()[0])->GetStore());

        IwBrep rebuilt(context);
        ASSERT_EQ(rebuilt.MakeTopologyFromData(*read), IW_SUCCESS);
        PolylineCapture capture;
        rebuilt.Draw();
        EXPECT_EQ(capture.lines().size(), 4u);
    }
}

TEST_P(KitBrepDataFileInLocale, FilesWrittenAndReadThroughThePath) {
    TempDir dir;
    IwContext context;
    auto brep = OneFaceBrep(context);
    IwBrepData data(context, 1);
    ASSERT_EQ(data.FromBrep(*brep), IW_SUCCESS);
    EXPECT_NE(data.FromBrep(*brep), IW_SUCCESS) << "only an empty table form is filled";
    const std::string path = dir.File("one.brep");
    ASSERT_EQ(data.WriteToFile(path.c_str(), IwFileType_Text), IW_SUCCESS);
    EXPECT_EQ(Slurp(path), Slurp(DataFile("one_face.brep.txt")));
    IwBrepData* read = nullptr;
    ASSERT_EQ(IwBrepData::ReadFromFile(context, path.c_str(), read, IwFileType_Text), IW_SUCCESS);
    ASSERT_NE(read, nullptr);
    EXPECT_TRUE(read->m_tables == brep->GetTables());
    delete read;
    read = nullptr;
    EXPECT_EQ(IwBrepData::ReadFromFile(context, dir.File("absent.brep").c_str(), read, IwFileType_Text),
              IW_ERR_FILE_OPEN);
    EXPECT_EQ(read, nullptr);
    EXPECT_EQ(data.WriteToFile(dir.File("no/such/folder.brep").c_str(), IwFileType_Text), IW_ERR_FILE_OPEN);
}

TEST(KitBrepDataFile, ImportedBrepsSurviveBothForms) {
    TempDir dir;
    ASSERT_TRUE(WriteBoxIges(dir.File("box.igs"), 10, 20, 30));
    ASSERT_TRUE(WriteCylinderIges(dir.File("cylinder.igs"), 5, 12));
    IwContext context;
    KitLists lists;
    for (const std::string& path :
         {dir.File("box.igs"), dir.File("cylinder.igs"), DataFile("trimmed144.igs")}) {
        ASSERT_EQ(iwiges_ReadIges(context, path.c_str(), nullptr, 0, nullptr, 0, &lists.breps, 1, 0),
                  IW_SUCCESS);
    }
    ASSERT_EQ(lists.breps.GetSize(), 5);
    for (IwBrep* brep : lists.breps) {
        IwBrepData data(context, 1);
        ASSERT_EQ(data.FromBrep(*brep), IW_SUCCESS);
        std::vector<Polyline> original;
        {
            PolylineCapture capture;
            brep->Draw();
            original = capture.lines();
        }
        for (IwFileType type : {IwFileType_Text, IwFileType_Binary}) {
            std::unique_ptr<IwBrepData> read;
            ASSERT_EQ(Read(context, Write(data, type), type, read), IW_SUCCESS) << iwos_GetLastErrorMessage();
            EXPECT_EQ(read->m_tables.edges.GetSize(), brep->GetEdgeCount());
            IwBrep rebuilt(context);
            ASSERT_EQ(rebuilt.MakeTopologyFromData(*read), IW_SUCCESS);
            PolylineCapture capture;
            rebuilt.Draw();
            ASSERT_EQ(capture.lines().size(), original.size());
            // Binary keeps every bit; text keeps 16 digits after the point.
            const double tolerance = type == IwFileType_Binary ? 0.0 : 1e-12;
            for (size_t i = 0; i < original.size(); ++i) {
                ASSERT_EQ(capture.lines()[i].size(), original[i].size());
                for (size_t k = 0; k < original[i].size(); ++k) {
                    EXPECT_LE(capture.lines()[i][k].DistanceBetween(original[i][k]), tolerance);
                }
            }
            if (type == IwFileType_Binary) {
                EXPECT_TRUE(read->m_tables == brep->GetTables());
                EXPECT_TRUE(SameGeometry(read->m_curves3d, brep->Get3DCurves()));
            }
        }
    }
}

TEST(KitBrepDataFile, CorruptInputIsRefusedWhole) {
    const std::string golden = Slurp(DataFile("one_face.brep.txt"));
    auto replaced = [&](const std::string& from, const std::string& to) {
        std::string text = golden;
        size_t at = text.find(from);
        EXPECT_NE(at, std::string::npos) << from;
        return at == std::string::npos ? text : text.replace(at, from.size(), to);
    };
    const std::string firstCurve = "0 - UV-Curve:\nCurve Type: 14033\n1\n1\n0\n2\n";
    struct Case {
        const char* name;
        std::string bytes;
        const char* reason;
    };
    const Case cases[] = {
        {"negative count", replaced("1 Shells In Brep", "-1 Shells In Brep"), "count"},
        {"huge count", replaced("1 Faces In Brep", "4000000000 Faces In Brep"), "count"},
        {"count beyond the data", replaced("4 Vertices In Brep", "90000 Vertices In Brep"),
         "beyond the data"},
        {"negative index", replaced("0 0 4 0\n", "0 0 4 -3\n"), "out of range"},
        {"unresolved reference",
         replaced("0 0.0010000000000000 0 0 1 0 0.0", "0 0.0010000000000000 99999999 0 1 0 0.0"),
         "unresolved"},
        {"index past the table", replaced("0 0 0 0 1 0 1 -4", "0 0 7 0 1 0 1 -4"), "out of range"},
        {"huge degree", replaced(firstCurve, "0 - UV-Curve:\nCurve Type: 14033\n1\n30000\n0\n2\n"), "degree"},
        {"negative control index", replaced(firstCurve, "0 - UV-Curve:\nCurve Type: 14033\n-5\n1\n0\n2\n"),
         "range"},
        {"huge control index",
         replaced(firstCurve, "0 - UV-Curve:\nCurve Type: 14033\n2000000000\n1\n0\n2\n"), "range"},
        {"curve of another type", replaced("Curve Type: 14033", "Curve Type: 14034"), "not a NURBS curve"},
        {"surface rational flag 2", replaced("1 1\n1 1\n0\n", "1 1\n1 1\n2\n"), "rational"},
        {"over-long line", replaced("//Loop Data", "//Loop Data" + std::string(300, ' ')), "255"},
        {"1001 characters after a value",
         replaced("0 0 1 2 0\n", "0 0 1 2 0" + std::string(1001, ' ') + "\n"), "No Carriage return"},
        {"0xFF after a value", replaced("0 0 1\n1 0 0\n", "0 0 1\xff\n1 0 0\n"), "Illegal End Of File"},
        {"value that does not parse", replaced("0 0 1\n1 0 0\n", "0 x 1\n1 0 0\n"), "does not read"},
        {"ends inside a row", golden.substr(0, golden.find("//Edge Data") + 60), "Illegal End Of File"},
        {"knot not a number",
         replaced("0.0000000000000000\n0.0000000000000000\n1.0", "nan\n0.0000000000000000\n1.0"),
         "does not read"},
        {"decreasing knots",
         replaced("0.0000000000000000\n0.0000000000000000\n1.0", "2.0\n0.0000000000000000\n1.0"), "knots"},
        {"missing title", replaced("//Faceuse Data", "//Faceuse Dat"), "expected"},
        {"empty input", "", "Illegal End Of File"},
    };
    IwContext context;
    for (const Case& c : cases) {
        iwos_ClearLastErrorMessage();
        DebugCapture reports;
        std::unique_ptr<IwBrepData> data;
        EXPECT_EQ(Read(context, c.bytes, IwFileType_Text, data), IW_ERR_GENERAL) << c.name;
        EXPECT_EQ(data, nullptr) << c.name;
        EXPECT_EQ(context.GetObjectCount(), 0) << c.name << ": nothing half-built stays";
        std::string all;
        for (const std::string& text : reports.texts()) {
            all += text;
        }
        EXPECT_NE(all.find(c.reason), std::string::npos) << c.name << ": " << all;
    }
}

TEST(KitBrepDataFile, LineEndsAndTheEndOfLineSkip) {
    const std::string golden = Slurp(DataFile("one_face.brep.txt"));
    IwContext context;
    std::unique_ptr<IwBrepData> plain, crlf, padded;
    ASSERT_EQ(Read(context, golden, IwFileType_Text, plain), IW_SUCCESS);
    std::string withCr;
    for (char c : golden) {
        withCr += c == '\n' ? std::string("\r\n") : std::string(1, c);
    }
    ASSERT_EQ(Read(context, withCr, IwFileType_Text, crlf), IW_SUCCESS) << iwos_GetLastErrorMessage();
    EXPECT_TRUE(crlf->m_tables == plain->m_tables);
    // Exactly 1000 characters after the last value of a row are still accepted.
    std::string text = golden;
    text.replace(text.find("0 0 1 2 0\n"), 10, "0 0 1 2 0" + std::string(1000, ' ') + "\n");
    ASSERT_EQ(Read(context, text, IwFileType_Text, padded), IW_SUCCESS) << iwos_GetLastErrorMessage();
    EXPECT_TRUE(padded->m_tables == plain->m_tables);
}

TEST(KitBrepDataFile, CorruptBinaryInputIsRefusedWhole) {
    const std::string golden = Slurp(DataFile("one_face.brep.bin"));
    auto patched = [&](size_t offset, uint32_t value) {
        std::string bytes = golden;
        for (int k = 0; k < 4; ++k) {
            bytes[offset + k] = static_cast<char>((value >> (8 * k)) & 0xFF);
        }
        return bytes;
    };
    // Offsets: colour 24, tolerance 8, manifold 4, composites 4, region count at 40, start region 44,
    // region row 48..59, shell count at 60.
    struct Case {
        const char* name;
        std::string bytes;
    };
    const Case cases[] = {
        {"truncated", golden.substr(0, golden.size() - 9)},
        {"huge region count", patched(40, 0xFFFFFFF0u)},
        {"huge shell count", patched(60, 0x7FFFFFFFu)},
        {"unresolved shell reference", patched(52, 99999999u)},
        {"empty", ""},
    };
    IwContext context;
    for (const Case& c : cases) {
        std::unique_ptr<IwBrepData> data;
        EXPECT_EQ(Read(context, c.bytes, IwFileType_Binary, data), IW_ERR_GENERAL) << c.name;
        EXPECT_EQ(data, nullptr) << c.name;
        EXPECT_EQ(context.GetObjectCount(), 0) << c.name;
    }
}

TEST(KitBrepDataFile, VersionIsPerCallAndCarriesAttributeLists) {
    IwContext context;
    auto brep = OneFaceBrep(context);
    IwAttribute* mark = IwAttribute::CreateAttribute(context, 7, 2, {1, 2}, {0.5}, {'a'});
    brep->AddAttribute(mark);
    brep->Get3DCurves()[1]->AddAttribute(mark);
    IwBrepData data(context, 1);
    IwAttributeTable writeTable;
    ASSERT_EQ(data.FromBrep(*brep, &writeTable), IW_SUCCESS);
    const std::string versioned = Write(data, IwFileType_Text, 31, &writeTable);
    EXPECT_EQ(versioned.find(" - Color"), std::string::npos);
    EXPECT_NE(versioned.find("            1 0 \n"), std::string::npos);
    ASSERT_EQ(writeTable.GetSize(), 1);

    // A versioned stream needs a table; with one it reads back with placeholders for the attributes.
    std::unique_ptr<IwBrepData> read;
    EXPECT_EQ(Read(context, versioned, IwFileType_Text, read, 31), IW_ERR_GENERAL);
    IwAttributeTable readTable;
    ASSERT_EQ(Read(context, versioned, IwFileType_Text, read, 31, &readTable), IW_SUCCESS)
        << iwos_GetLastErrorMessage();
    ASSERT_EQ(readTable.GetSize(), 1);
    EXPECT_EQ(readTable[0]->GetID(), IW_ATTRIBUTE_PLACEHOLDER_ID);
    ASSERT_TRUE(read->m_brepAttributes.has_value());
    EXPECT_EQ((*read->m_brepAttributes)[0], 0u);
    EXPECT_EQ(read->m_curves3d[1]->GetAttributes().size(), 1u);
    EXPECT_EQ(read->m_curves3d[0]->GetAttributes().size(), 0u);

    // The versioned calls left nothing behind: the golden version-20 files still read and write as before.
    std::unique_ptr<IwBrepData> plain;
    EXPECT_EQ(Read(context, Slurp(DataFile("one_face.brep.txt")), IwFileType_Text, plain), IW_SUCCESS);
    IwBrepData again(context, 1);
    ASSERT_EQ(again.FromBrep(*brep), IW_SUCCESS);
    EXPECT_EQ(Write(again, IwFileType_Text), Slurp(DataFile("one_face.brep.txt")));

    read.reset();
    iwattr_ReleaseTable(readTable);
    iwattr_ReleaseTable(writeTable);
}
