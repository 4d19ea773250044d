// Attributes on a brep's topology rows: kept by the brep, written into a part file's attribute table and
// read back onto the same rows.

#include "kit_test_support.h"

#include "kit/IwAttributeLists.h"
#include "kit/IwBrepData.h"

#include <gtest/gtest.h>

#include <memory>
#include <sstream>
#include <string>
#include <vector>

using namespace kittest;

namespace {

IwAttributeIndexList Indices(std::initializer_list<uint32_t> values) {
    IwTA<uint32_t> list;
    for (uint32_t v : values) {
        list.Add(v);
    }
    return list;
}

// The one-face brep with attributes on its rows: the face and a vertex share one, an edge, a loopuse, an
// edgeuse's mate and the region have their own, another vertex carries two; the part's free curve carries
// the edge's attribute too, and the brep one of its own.
struct AttributedPart {
    IwContext context;
    KitLists lists;
    IwTA<long> trees;

    AttributedPart() {
        IwBrepData* read = nullptr;
        EXPECT_EQ(
            IwBrepData::ReadFromFile(context, DataFile("one_face.brep.txt").c_str(), read, IwFileType_Text),
            IW_SUCCESS);
        std::unique_ptr<IwBrepData> data(read);
        IwAttributeTable table;
        for (uint32_t id = 201; id <= 207; ++id) {
            IwAttribute* a = IwAttribute::CreateAttribute(context, id, static_cast<int32_t>(id % 3),
                                                          {static_cast<int32_t>(id), -1}, {id * 0.25},
                                                          {'r', static_cast<char>('a' + id % 26)});
            a->AddRef();
            table.Add(a);
        }
        IwBrepTables& t = data->m_tables;
        t.faces[0].attributes = Indices({0});
        t.vertices[2].attributes = Indices({0});
        t.edges[1].attributes = Indices({1});
        t.loops[0].loopuseAttributes = Indices({2});
        t.edgeuses[3].mateAttributes = Indices({3});
        t.vertices[0].attributes = Indices({4, 1});
        t.regions[0].attributes = Indices({5});
        auto* brep = new (context) IwBrep(context);
        EXPECT_EQ(brep->MakeTopologyFromData(*data, &table), IW_SUCCESS) << iwos_GetLastErrorMessage();
        brep->AddAttribute(table[6]);
        lists.breps.Add(brep);
        lists.curves.Add(data->m_curves3d[0]->Clone(context));
        lists.curves[0]->AddAttribute(table[1]);
        trees.Add(0);
        iwattr_ReleaseTable(table);
    }
};

// Every row's attributes by value, in the order the rows are written.
std::vector<std::string> RowAttributes(const IwBrep& brep) {
    std::vector<std::string> rows;
    iwbrep_ForEachAttributeList(brep.GetTables(), [&](const IwAttributeIndexList& list) {
        std::ostringstream row;
        if (list) {
            for (uint32_t index : *list) {
                const IwAttribute* a = brep.GetRowAttributes()[static_cast<int>(index)];
                row << a->GetID() << '/' << a->GetBehavior() << '/';
                for (int32_t v : a->GetLongElements()) {
                    row << v << ',';
                }
                for (double v : a->GetDoubleElements()) {
                    row << v << ',';
                }
                row << std::string(a->GetCharacterElements().begin(), a->GetCharacterElements().end()) << ' ';
            }
        }
        rows.push_back(row.str());
    });
    return rows;
}

} // namespace

TEST(KitRowAttributes, PartReadAndWrittenAgainKeepsEveryRowsAttributes) {
    AttributedPart part;
    ASSERT_EQ(part.lists.breps.GetSize(), 1);
    const IwBrep& original = *part.lists.breps[0];
    ASSERT_EQ(original.GetRowAttributes().GetSize(), 6);
    TempDir dir;
    for (IwFileType type : {IwFileType_Text, IwFileType_Binary}) {
        SCOPED_TRACE(type == IwFileType_Text ? "text" : "binary");
        const std::string first = dir.File("first.iw");
        const std::string second = dir.File("second.iw");
        PartReadBack back; // its debug capture keeps the reads and writes quiet
        ASSERT_NO_FATAL_FAILURE(WriteAndReadPart(first, part.lists, part.trees, type, back));
        const KitLists& read = back.read;
        const IwTA<long>& trees = back.trees;
        ASSERT_EQ(read.breps.GetSize(), 1);
        ASSERT_EQ(read.curves.GetSize(), 1);
        const IwBrep& brep = *read.breps[0];
        // Object for object: the same rows carry attributes of the same values, none a placeholder.
        EXPECT_TRUE(brep.GetTables() == original.GetTables());
        EXPECT_EQ(RowAttributes(brep), RowAttributes(original));
        // One attribute shared by the curve and an edge is one object again.
        ASSERT_EQ(read.curves[0]->GetAttributes().size(), 1u);
        const uint32_t edgeIndex = (*brep.GetTables().edges[1].attributes)[0];
        EXPECT_EQ(read.curves[0]->GetAttributes()[0], brep.GetRowAttributes()[static_cast<int>(edgeIndex)]);
        ASSERT_EQ(brep.GetAttributes().size(), 1u);
        EXPECT_EQ(brep.GetAttributes()[0]->GetID(), 207u);
        // Byte for byte: written again, the file is the same.
        ASSERT_EQ(
            IwBrepData::WritePartToFile(second.c_str(), read.curves, read.surfaces, trees, read.breps, type),
            IW_SUCCESS)
            << iwos_GetLastErrorMessage();
        EXPECT_EQ(Slurp(second), Slurp(first));
    }
}

TEST(KitRowAttributes, RowsNamingAttributesTheTableLacksAreRefused) {
    IwContext context;
    IwBrepData* read = nullptr;
    ASSERT_EQ(IwBrepData::ReadFromFile(context, DataFile("one_face.brep.txt").c_str(), read, IwFileType_Text),
              IW_SUCCESS);
    std::unique_ptr<IwBrepData> data(read);
    IwAttributeTable table;
    table.Add(nullptr);
    table.Add(IwAttribute::CreateAttribute(context, 1, 1, {}, {}, {}));
    table[1]->AddRef();
    struct Case {
        const char* name;
        uint32_t index;
        const IwAttributeTable* table;
    } const cases[] = {
        {"no table", 1, nullptr},
        {"index beyond the table", 2, &table},
        {"empty entry", 0, &table},
    };
    DebugCapture quiet;
    for (const Case& c : cases) {
        data->m_tables.edges[2].attributes = Indices({1, c.index});
        IwBrep brep(context);
        EXPECT_EQ(brep.MakeTopologyFromData(*data, c.table), IW_ERR_GENERAL) << c.name;
        EXPECT_EQ(brep.GetFaceCount(), 0) << c.name;
        EXPECT_EQ(brep.GetRowAttributes().GetSize(), 0) << c.name;
    }
    iwattr_ReleaseTable(table);
}
