// The two program-wide component objects: created by class id on first use, a failed creation
// reported and tried again, and released by the destruction of any document.
#include "DocumentFixture.h"
#include "RegisterComponent.h"

#include "document/ComponentObjects.h"

#include "com/message_pump.h"
#include "support/BuildPaths.h"

namespace document_test {
namespace {

class ComponentObjectsTest : public DocumentTest {
protected:
    void SetUp() override {
        DocumentTest::SetUp();
        setenv("VARNOLUX_COM_REGISTRY", (home / "classes.ini").c_str(), 1);
    }
    void TearDown() override {
        document::ReleaseComponentObjects();
        com::SetMessagePump(nullptr);
        unsetenv("VARNOLUX_COM_REGISTRY");
        DocumentTest::TearDown();
    }
};

TEST_F(ComponentObjectsTest, FailedCreationNamesTheLibraryAndIsTriedAgain) {
    EXPECT_FALSE(document::EnsureWorkingDB());
    EXPECT_FALSE(document::EnsureUseASABE());
    EXPECT_EQ(WorkingDBCreated, 0);
    EXPECT_EQ(UseASABECreated, 0);
    EXPECT_EQ(MessageTexts(), (std::vector<std::string>{"Error loading component library: libKortabase.so",
                                                        "Error loading component library: libTavril.so"}));
    EXPECT_EQ(ui->Messages()[0].type & MB_ICONMASK, MB_ICONERROR);

    ASSERT_EQ(Regsvr(test_support::TargetFile("Kortabase")), 0);
    EXPECT_TRUE(document::EnsureWorkingDB());
    EXPECT_EQ(WorkingDBCreated, 1);
    EXPECT_NE(WorkingDBObject.GetInterfacePtr(), nullptr);
    EXPECT_EQ(ui->Messages().size(), 2u);
}

TEST_F(ComponentObjectsTest, AnyDocumentDestructionReleasesBothAndTheNextUseCreatesAgain) {
    ASSERT_EQ(Regsvr(test_support::TargetFile("Kortabase")), 0);
    ASSERT_EQ(Regsvr(test_support::TargetFile("Tavril")), 0);
    auto kept = std::make_unique<CVarnoluxDoc>();
    {
        CVarnoluxDoc closing;
        ASSERT_TRUE(document::EnsureWorkingDB());
        ASSERT_TRUE(document::EnsureUseASABE());
        _WorkingDB* first = WorkingDBObject.GetInterfacePtr();
        EXPECT_TRUE(document::EnsureWorkingDB());
        EXPECT_EQ(WorkingDBObject.GetInterfacePtr(), first) << "one object for all documents";
    }
    EXPECT_EQ(WorkingDBCreated, 0);
    EXPECT_EQ(UseASABECreated, 0);
    EXPECT_EQ(WorkingDBObject.GetInterfacePtr(), nullptr);
    EXPECT_EQ(UseASABEObject.GetInterfacePtr(), nullptr);
    EXPECT_TRUE(document::EnsureWorkingDB());
    EXPECT_TRUE(document::EnsureUseASABE());
    EXPECT_TRUE(ui->Messages().empty());
    kept.reset();
    EXPECT_EQ(WorkingDBCreated, 0);
}

} // namespace
} // namespace document_test
