// The MaximumZoom setting as the sensor bitmap view and the mask view read it, in the C locale and in a
// locale that writes decimals with a comma (as an operator's may be): a stored "2.5" limits both views'
// zoom to 2.5.
#include "UiTestSupport.h"
#include "support/CommaDecimalLocaleFolder.h"
#include "support/MaskDocument.h"
#include "ui/bitmap/view/BitmapView.h"
#include "ui/mask/view/MaskView.h"

#include "document/VarnoluxDoc.h"

#include "afx/RecordingUiServices.h"

#include <QtTest>

#include <clocale>
#include <memory>
#include <string>

class MaximumZoomTest : public QObject {
    Q_OBJECT

    // The zoom each view ends at when asked for more than its maximum.
    static double BitmapViewZoomLimit(CVarnoluxDoc& doc) {
        ui::bitmap::view::BitmapView view(doc);
        view.resize(400, 300);
        view.show();
        view.SetZoom(4.0);
        return view.Geometry().Zoom();
    }
    static double MaskViewZoomLimit(CVarnoluxDoc& doc) {
        ui::mask::view::MaskView view(doc, nullptr);
        view.resize(400, 300);
        view.show();
        view.SetZoom(4.0);
        return view.Geometry().Zoom();
    }

private slots:
    void init() {
        home = std::make_unique<ui_test::TestHome>();
        afx::SetUi(std::make_shared<afx::RecordingUiServices>());
    }
    void cleanup() {
        std::setlocale(LC_ALL, "C");
        afx::SetUi(nullptr);
        home.reset();
    }

    void bothViewsTakeTheStoredZoom_data() {
        QTest::addColumn<bool>("commaLocale");
        QTest::newRow("C locale") << false;
        QTest::newRow("comma-decimal locale") << true;
    }
    void bothViewsTakeTheStoredZoom() {
        QFETCH(bool, commaLocale);
        if (commaLocale) {
            bool localedefMissing = false;
            const std::string why = test_support::SetCommaDecimalCLocale(localedefMissing);
            if (localedefMissing)
                QSKIP(why.c_str());
            QVERIFY2(why.empty(), why.c_str());
        }
        home->Settings().WriteProfileString(afx::kProfileSection, "MaximumZoom", "2.5");
        CVarnoluxDoc doc;
        doc.SensorBitmaps[0]->Fill(40);
        doc.SensorImageLive[0] = 1;
        test_support::UseIdentityCalibration(doc);
        QVERIFY(doc.OnNewMask());

        QCOMPARE(BitmapViewZoomLimit(doc), 2.5);
        QCOMPARE(MaskViewZoomLimit(doc), 2.5);
    }

private:
    std::unique_ptr<ui_test::TestHome> home;
};

QTEST_MAIN(MaximumZoomTest)
#include "MaximumZoomTest.moc"
