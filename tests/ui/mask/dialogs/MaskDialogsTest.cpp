// The mask property dialogs as the operator uses them: keys typed into the fields, buttons clicked,
// and what the document and the operator's messages show afterwards.
#include "ui/mask/dialogs/MaskDialogs.h"
#include "ui/mask/dialogs/EdgePropertiesDialog.h"
#include "ui/mask/dialogs/MaskPropertiesDialog.h"
#include "ui/mask/dialogs/PropertyOverridesDialog.h"

#include "MaskFixture.h"

#include <QApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <QTimer>

#include <functional>

using namespace document_test;
using document::kLineDeleted;
using document::kLineNormal;
using document::kLineSelected;

namespace {

// Runs script on the next modal dialog of type D as soon as it is shown (once per call).
template <class D>
void WhenShown(std::function<void(D&)> script) {
    auto* timer = new QTimer;
    timer->setInterval(5);
    QObject::connect(timer, &QTimer::timeout, [timer, script] {
        if (auto* dialog = qobject_cast<D*>(QApplication::activeModalWidget())) {
            timer->stop();
            timer->deleteLater();
            script(*dialog);
        }
    });
    timer->start();
}

void Retype(QLineEdit* edit, const char* text) {
    edit->setFocus();
    edit->selectAll();
    QTest::keyClick(edit, Qt::Key_Backspace);
    QTest::keyClicks(edit, text);
}

// Clicks the radio button's indicator (a click beyond its label does not hit it).
void ClickRadio(QWidget& dialog, const QString& text) {
    for (QRadioButton* radio : dialog.findChildren<QRadioButton*>())
        if (radio->text() == text) {
            QTest::mouseClick(radio, Qt::LeftButton, {}, QPoint(6, radio->height() / 2));
            ASSERT_TRUE(radio->isChecked()) << text.toStdString();
            return;
        }
    FAIL() << "no radio button " << text.toStdString();
}

} // namespace

class MaskDialogsTest : public MaskTest {
protected:
    void SetUp() override {
        MaskTest::SetUp();
        AddLine({{10, 10}, {20, 20}});
        AddLine({{30, 10}, {40, 20}});
        AddLine({{50, 10}, {60, 20}});
    }
};

// Whatever way the dialog closes, the typed widths apply; the radio choices are kept only on Enter
// or "Save/Load Mask".
TEST_F(MaskDialogsTest, MaskPropertiesAppliesTheTypedWidths) {
    struct Case {
        const char *edge, *tool, *radius;
        int key; // Qt::Key_Escape or Qt::Key_Return
        int edgeValue, toolValue, radiusValue;
        int messages;
        bool radiosKept;
    } cases[] = {
        {"2", "2", "2", Qt::Key_Return, 3, 3, 3, 3, true},
        {"40", "90", "30", Qt::Key_Escape, 40, 90, 30, 0, false},
        {"70", "600", "50", Qt::Key_Return, 70, 500, 50, 1, true},
    };
    for (const Case& c : cases) {
        profile->WriteProfileInt(afx::kProfileSection, "MaskSaveOrLoadFlag", 0);
        ui->Clear();
        WhenShown<ui::mask::dialogs::MaskPropertiesDialog>([&](ui::mask::dialogs::MaskPropertiesDialog& d) {
            EXPECT_EQ(d.windowTitle(), "Mask Properties");
            EXPECT_EQ(d.EdgeEdit()->text(), QString::number(doc->EdgeTolerance));
            Retype(d.EdgeEdit(), c.edge);
            Retype(d.ToolEdit(), c.tool);
            Retype(d.RadiusEdit(), c.radius);
            ClickRadio(d, "Load");
            QTest::keyClick(&d, static_cast<Qt::Key>(c.key));
        });
        ui::mask::dialogs::RunMaskProperties(*doc, nullptr);
        EXPECT_EQ(doc->EdgeTolerance, c.edgeValue) << c.edge;
        EXPECT_EQ(doc->ToolTolerance, c.toolValue) << c.tool;
        EXPECT_EQ(doc->ToolRadius, c.radiusValue) << c.radius;
        EXPECT_EQ(static_cast<int>(ui->Messages().size()), c.messages);
        EXPECT_EQ(profile->GetProfileInt(afx::kProfileSection, "MaskSaveOrLoadFlag", 0),
                  c.radiosKept ? 1 : 0);
        EXPECT_TRUE(ui->FileChoices().empty()) << "no save or load without the button";
    }
}

TEST_F(MaskDialogsTest, MaskPropertiesSaveLoadButtonSavesTheChosenMask) {
    ui->ChooseFileNext(std::nullopt); // the operator cancels the file dialog
    WhenShown<ui::mask::dialogs::MaskPropertiesDialog>([&](ui::mask::dialogs::MaskPropertiesDialog& d) {
        ClickRadio(d, "Tool Mask (White)");
        QTest::mouseClick(d.SaveLoadButton(), Qt::LeftButton);
    });
    ui::mask::dialogs::RunMaskProperties(*doc, nullptr);
    ASSERT_EQ(ui->FileChoices().size(), 1u);
    EXPECT_EQ(ui->FileChoices()[0].title, CString("Save Tool Mask (White)"));
    EXPECT_EQ(profile->GetProfileInt(afx::kProfileSection, "MaskSLScannerOrToolFlag", 0), 1);
}

// A widening value is refused with its message and the dialog opens again with the stored values;
// text that is not a number keeps the dialog open.
TEST_F(MaskDialogsTest, EdgePropertiesRefusesAndReopens) {
    doc->LineStates[0][1] = kLineSelected;
    doc->LineEdgeTolerances[0][1] = 30;
    int shown = 0;
    std::function<void(ui::mask::dialogs::EdgePropertiesDialog&)> second =
        [&](ui::mask::dialogs::EdgePropertiesDialog& d) {
            ++shown;
            EXPECT_EQ(d.EdgeEdit()->text(), "30") << "the stored value again";
            EXPECT_EQ(d.ToolEdit()->text(), "-1");
            Retype(d.EdgeEdit(), "-");
            QTest::keyClick(d.EdgeEdit(), Qt::Key_Return);
            EXPECT_TRUE(d.isVisible()) << "not a number";
            EXPECT_EQ(ui->Messages().back().text, CString("Please enter an integer."));
            Retype(d.EdgeEdit(), "-1");
            Retype(d.ToolEdit(), "-1");
            QTest::keyClick(d.ToolEdit(), Qt::Key_Return);
        };
    WhenShown<ui::mask::dialogs::EdgePropertiesDialog>([&](ui::mask::dialogs::EdgePropertiesDialog& d) {
        ++shown;
        EXPECT_EQ(d.windowTitle(), "Edit Edge Properties");
        Retype(d.ToolEdit(), "120");
        QTest::keyClick(d.ToolEdit(), Qt::Key_Return);
        WhenShown(second);
    });
    EXPECT_TRUE(ui::mask::dialogs::RunEdgeProperties(*doc, nullptr));
    EXPECT_EQ(shown, 2);
    EXPECT_EQ(MessageTexts().front(),
              "120 > 100 \nYou are not allowd to increase the tolerance value.\nPlease try again.");
    EXPECT_EQ(doc->LineEdgeTolerances[0][1], -1);
    EXPECT_EQ(doc->LineToolTolerances[0][1], -1);
    EXPECT_EQ(doc->LineStates[0][1], kLineSelected);

    WhenShown<ui::mask::dialogs::EdgePropertiesDialog>(
        [](ui::mask::dialogs::EdgePropertiesDialog& d) { QTest::keyClick(&d, Qt::Key_Escape); });
    EXPECT_FALSE(ui::mask::dialogs::RunEdgeProperties(*doc, nullptr));
}

TEST_F(MaskDialogsTest, PropertyOverridesShowsAndAppliesTheFields) {
    doc->LineStates[0][0] = kLineSelected;
    doc->LineStates[0][1] = kLineSelected;
    doc->LineEdgeTolerances[0][1] = 30;
    WhenShown<ui::mask::dialogs::PropertyOverridesDialog>([&](ui::mask::dialogs::PropertyOverridesDialog& d) {
        EXPECT_EQ(d.windowTitle(), "Property Overrides");
        EXPECT_EQ(d.GlobalEdgeEdit()->text(), "60");
        EXPECT_EQ(d.GlobalToolEdit()->text(), "100");
        EXPECT_FALSE(d.GlobalEdgeEdit()->isEnabled());
        EXPECT_EQ(d.LineEdgeEdit()->text(), "30");
        EXPECT_EQ(d.LineToolEdit()->text(), "-1");
        Retype(d.LineToolEdit(), "501");
        QTest::mouseClick(d.OkButton(), Qt::LeftButton);
        EXPECT_TRUE(d.isVisible());
        EXPECT_EQ(ui->Messages().back().text, CString("Please enter an integer between -1 and 500."));
        Retype(d.LineToolEdit(), "80");
        QTest::keyClick(d.LineToolEdit(), Qt::Key_Return);
    });
    ui::mask::dialogs::RunPropertyOverrides(*doc, nullptr);
    for (int line : {0, 1}) {
        EXPECT_EQ(doc->LineStates[0][line], kLineNormal);
        EXPECT_EQ(doc->LineEdgeTolerances[0][line], 30);
        EXPECT_EQ(doc->LineToolTolerances[0][line], 80);
    }
    EXPECT_EQ(doc->LineToolTolerances[0][2], -1);
}

TEST_F(MaskDialogsTest, PropertyOverridesEscapeKeepsTheFieldsAsFilled) {
    doc->LineStates[0][2] = kLineSelected;
    doc->LineToolTolerances[0][2] = 40;
    WhenShown<ui::mask::dialogs::PropertyOverridesDialog>([&](ui::mask::dialogs::PropertyOverridesDialog& d) {
        Retype(d.LineEdgeEdit(), "10");
        QTest::keyClick(&d, Qt::Key_Escape);
    });
    ui::mask::dialogs::RunPropertyOverrides(*doc, nullptr);
    EXPECT_EQ(doc->LineStates[0][2], kLineNormal);
    EXPECT_EQ(doc->LineEdgeTolerances[0][2], -1) << "the typed value is dropped";
    EXPECT_EQ(doc->LineToolTolerances[0][2], 40);
}

TEST_F(MaskDialogsTest, DeleteBoundaryDeletesTheSelectedLines) {
    doc->LineStates[0][1] = kLineSelected;
    doc->Certified = 1;
    WhenShown<ui::mask::dialogs::PropertyOverridesDialog>([&](ui::mask::dialogs::PropertyOverridesDialog& d) {
        QTest::mouseClick(d.DeleteButton(), Qt::LeftButton);
    });
    ui::mask::dialogs::RunPropertyOverrides(*doc, nullptr);
    EXPECT_EQ(doc->LineStates[0][1], kLineDeleted);
    EXPECT_EQ(doc->LineStates[0][0], kLineNormal);
    EXPECT_EQ(doc->MaskLinesEdited[0], 1);
    EXPECT_EQ(doc->MaskIsOld[0], 1);
    EXPECT_EQ(doc->Certified, 0);
    EXPECT_TRUE(doc->IsModified());
}

// The widgets need the application object for the whole run.
int main(int argc, char** argv) {
    // Also when the test list is read without the test's environment.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
