// The mask property dialogs as the operator uses them: keys typed into the fields, buttons clicked,
// and what the document and the operator's messages show afterwards.
#include "ui/mask/dialogs/MaskDialogs.h"
#include "ui/mask/dialogs/EdgePropertiesDialog.h"
#include "ui/mask/dialogs/MaskPropertiesDialog.h"
#include "ui/mask/dialogs/PropertyOverridesDialog.h"

#include "afx/ProfileSettings.h"
#include "afx/RecordingUiServices.h"
#include "support/DialogAnswer.h"
#include "support/DocumentSurroundings.h"
#include "support/MaskDocument.h"

#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>

#include <functional>
#include <memory>

using document::kLineDeleted;
using document::kLineNormal;
using document::kLineSelected;
using test_support::DialogAnswer;

namespace {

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
            QVERIFY2(radio->isChecked(), qPrintable(text));
            return;
        }
    QFAIL(qPrintable("no radio button " + text));
}

QString Text(const CString& text) {
    return QString::fromStdString(text.str());
}

} // namespace

class MaskDialogsTest : public QObject {
    Q_OBJECT

    std::unique_ptr<test_support::ScopedDocumentSurroundings> surroundings;
    std::shared_ptr<afx::MemoryProfileSettings> profile;
    std::shared_ptr<afx::RecordingUiServices> ui;
    std::unique_ptr<CVarnoluxDoc> doc;

    QString LastMessage() const { return Text(ui->Messages().back().text); }

private slots:
    // A document with three boundary lines, in a fresh start-up folder with an empty profile.
    void init() {
        surroundings = std::make_unique<test_support::ScopedDocumentSurroundings>();
        profile = surroundings->profile;
        ui = surroundings->ui;
        doc = std::make_unique<CVarnoluxDoc>();
        test_support::UseIdentityCalibration(*doc);
        test_support::UseSensorImage(*doc, 600, 400);
        test_support::AddLine(*doc, {{10, 10}, {20, 20}});
        test_support::AddLine(*doc, {{30, 10}, {40, 20}});
        test_support::AddLine(*doc, {{50, 10}, {60, 20}});
    }
    void cleanup() {
        doc.reset();
        ui.reset();
        profile.reset();
        surroundings.reset();
    }

    // Whatever way the dialog closes, the typed widths apply; the radio choices are kept only on Enter
    // or "Save/Load Mask".
    void maskPropertiesAppliesTheTypedWidths_data() {
        QTest::addColumn<QByteArray>("edge");
        QTest::addColumn<QByteArray>("tool");
        QTest::addColumn<QByteArray>("radius");
        QTest::addColumn<int>("key");
        QTest::addColumn<int>("edgeValue");
        QTest::addColumn<int>("toolValue");
        QTest::addColumn<int>("radiusValue");
        QTest::addColumn<int>("messages");
        QTest::addColumn<bool>("radiosKept");
        QTest::newRow("below the minimum, Enter") << QByteArray("2") << QByteArray("2") << QByteArray("2")
                                                  << int(Qt::Key_Return) << 3 << 3 << 3 << 3 << true;
        QTest::newRow("within the range, Escape") << QByteArray("40") << QByteArray("90") << QByteArray("30")
                                                  << int(Qt::Key_Escape) << 40 << 90 << 30 << 0 << false;
        QTest::newRow("above the maximum, Enter") << QByteArray("70") << QByteArray("600") << QByteArray("50")
                                                  << int(Qt::Key_Return) << 70 << 500 << 50 << 1 << true;
    }
    void maskPropertiesAppliesTheTypedWidths() {
        QFETCH(QByteArray, edge);
        QFETCH(QByteArray, tool);
        QFETCH(QByteArray, radius);
        QFETCH(int, key);
        QFETCH(int, edgeValue);
        QFETCH(int, toolValue);
        QFETCH(int, radiusValue);
        QFETCH(int, messages);
        QFETCH(bool, radiosKept);
        profile->WriteProfileInt(afx::kProfileSection, "MaskSaveOrLoadFlag", 0);
        DialogAnswer<ui::mask::dialogs::MaskPropertiesDialog> typed(
            [&](ui::mask::dialogs::MaskPropertiesDialog* d) {
                QCOMPARE(d->windowTitle(), QStringLiteral("Mask Properties"));
                QCOMPARE(d->EdgeEdit()->text(), QString::number(doc->EdgeTolerance));
                Retype(d->EdgeEdit(), edge.constData());
                Retype(d->ToolEdit(), tool.constData());
                Retype(d->RadiusEdit(), radius.constData());
                ClickRadio(*d, "Load");
                QTest::keyClick(d, static_cast<Qt::Key>(key));
            });
        ui::mask::dialogs::RunMaskProperties(*doc, nullptr);
        QVERIFY(typed.Done());
        QCOMPARE(doc->EdgeTolerance, edgeValue);
        QCOMPARE(doc->ToolTolerance, toolValue);
        QCOMPARE(doc->ToolRadius, radiusValue);
        QCOMPARE(static_cast<int>(ui->Messages().size()), messages);
        QCOMPARE(profile->GetProfileInt(afx::kProfileSection, "MaskSaveOrLoadFlag", 0), radiosKept ? 1 : 0);
        QVERIFY2(ui->FileChoices().empty(), "no save or load without the button");
    }

    void maskPropertiesSaveLoadButtonSavesTheChosenMask() {
        ui->ChooseFileNext(std::nullopt); // the operator cancels the file dialog
        DialogAnswer<ui::mask::dialogs::MaskPropertiesDialog> save(
            [&](ui::mask::dialogs::MaskPropertiesDialog* d) {
                ClickRadio(*d, "Tool Mask (White)");
                QTest::mouseClick(d->SaveLoadButton(), Qt::LeftButton);
            });
        ui::mask::dialogs::RunMaskProperties(*doc, nullptr);
        QCOMPARE(ui->FileChoices().size(), std::size_t{1});
        QCOMPARE(Text(ui->FileChoices()[0].title), QStringLiteral("Save Tool Mask (White)"));
        QCOMPARE(profile->GetProfileInt(afx::kProfileSection, "MaskSLScannerOrToolFlag", 0), 1);
    }

    // A widening value is refused with its message and the dialog opens again with the stored values;
    // text that is not a number keeps the dialog open.
    void edgePropertiesRefusesAndReopens() {
        doc->LineStates[0][1] = kLineSelected;
        doc->LineEdgeTolerances[0][1] = 30;
        std::unique_ptr<DialogAnswer<ui::mask::dialogs::EdgePropertiesDialog>> second;
        DialogAnswer<ui::mask::dialogs::EdgePropertiesDialog> first(
            [&](ui::mask::dialogs::EdgePropertiesDialog* d) {
                QCOMPARE(d->windowTitle(), QStringLiteral("Edit Edge Properties"));
                Retype(d->ToolEdit(), "120");
                QTest::keyClick(d->ToolEdit(), Qt::Key_Return);
                second = std::make_unique<DialogAnswer<ui::mask::dialogs::EdgePropertiesDialog>>(
                    [&](ui::mask::dialogs::EdgePropertiesDialog* again) {
                        // The stored values again.
                        QCOMPARE(again->EdgeEdit()->text(), QStringLiteral("30"));
                        QCOMPARE(again->ToolEdit()->text(), QStringLiteral("-1"));
                        Retype(again->EdgeEdit(), "-");
                        QTest::keyClick(again->EdgeEdit(), Qt::Key_Return);
                        QVERIFY2(again->isVisible(), "not a number");
                        QCOMPARE(LastMessage(), QStringLiteral("Please enter an integer."));
                        Retype(again->EdgeEdit(), "-1");
                        Retype(again->ToolEdit(), "-1");
                        QTest::keyClick(again->ToolEdit(), Qt::Key_Return);
                    });
            });
        QVERIFY(ui::mask::dialogs::RunEdgeProperties(*doc, nullptr));
        QVERIFY(first.Done());
        QVERIFY(second && second->Done());
        QCOMPARE(Text(ui->Messages().front().text),
                 QStringLiteral(
                     "120 > 100 \nYou are not allowd to increase the tolerance value.\nPlease try again."));
        QCOMPARE(doc->LineEdgeTolerances[0][1], -1);
        QCOMPARE(doc->LineToolTolerances[0][1], -1);
        QCOMPARE(doc->LineStates[0][1], kLineSelected);

        DialogAnswer<ui::mask::dialogs::EdgePropertiesDialog> escape(
            [](ui::mask::dialogs::EdgePropertiesDialog* d) { QTest::keyClick(d, Qt::Key_Escape); });
        QVERIFY(!ui::mask::dialogs::RunEdgeProperties(*doc, nullptr));
    }

    void propertyOverridesShowsAndAppliesTheFields() {
        doc->LineStates[0][0] = kLineSelected;
        doc->LineStates[0][1] = kLineSelected;
        doc->LineEdgeTolerances[0][1] = 30;
        DialogAnswer<ui::mask::dialogs::PropertyOverridesDialog> typed(
            [&](ui::mask::dialogs::PropertyOverridesDialog* d) {
                QCOMPARE(d->windowTitle(), QStringLiteral("Property Overrides"));
                QCOMPARE(d->GlobalEdgeEdit()->text(), QStringLiteral("60"));
                QCOMPARE(d->GlobalToolEdit()->text(), QStringLiteral("100"));
                QVERIFY(!d->GlobalEdgeEdit()->isEnabled());
                QCOMPARE(d->LineEdgeEdit()->text(), QStringLiteral("30"));
                QCOMPARE(d->LineToolEdit()->text(), QStringLiteral("-1"));
                Retype(d->LineToolEdit(), "501");
                QTest::mouseClick(d->OkButton(), Qt::LeftButton);
                QVERIFY(d->isVisible());
                QCOMPARE(LastMessage(), QStringLiteral("Please enter an integer between -1 and 500."));
                Retype(d->LineToolEdit(), "80");
                QTest::keyClick(d->LineToolEdit(), Qt::Key_Return);
            });
        ui::mask::dialogs::RunPropertyOverrides(*doc, nullptr);
        QVERIFY(typed.Done());
        for (int line : {0, 1}) {
            QCOMPARE(doc->LineStates[0][line], kLineNormal);
            QCOMPARE(doc->LineEdgeTolerances[0][line], 30);
            QCOMPARE(doc->LineToolTolerances[0][line], 80);
        }
        QCOMPARE(doc->LineToolTolerances[0][2], -1);
    }

    void propertyOverridesEscapeKeepsTheFieldsAsFilled() {
        doc->LineStates[0][2] = kLineSelected;
        doc->LineToolTolerances[0][2] = 40;
        DialogAnswer<ui::mask::dialogs::PropertyOverridesDialog> escape(
            [&](ui::mask::dialogs::PropertyOverridesDialog* d) {
                Retype(d->LineEdgeEdit(), "10");
                QTest::keyClick(d, Qt::Key_Escape);
            });
        ui::mask::dialogs::RunPropertyOverrides(*doc, nullptr);
        QCOMPARE(doc->LineStates[0][2], kLineNormal);
        QCOMPARE(doc->LineEdgeTolerances[0][2], -1); // the typed value is dropped
        QCOMPARE(doc->LineToolTolerances[0][2], 40);
    }

    void deleteBoundaryDeletesTheSelectedLines() {
        doc->LineStates[0][1] = kLineSelected;
        doc->Certified = 1;
        DialogAnswer<ui::mask::dialogs::PropertyOverridesDialog> deleting(
            [&](ui::mask::dialogs::PropertyOverridesDialog* d) {
                QTest::mouseClick(d->DeleteButton(), Qt::LeftButton);
            });
        ui::mask::dialogs::RunPropertyOverrides(*doc, nullptr);
        QCOMPARE(doc->LineStates[0][1], kLineDeleted);
        QCOMPARE(doc->LineStates[0][0], kLineNormal);
        QCOMPARE(doc->MaskLinesEdited[0], 1);
        QCOMPARE(doc->MaskIsOld[0], 1);
        QCOMPARE(doc->Certified, 0);
        QVERIFY(doc->IsModified());
    }
};

QTEST_MAIN(MaskDialogsTest)
#include "MaskDialogsTest.moc"
