// The textured copy written beside a document's VRML model.
#include "ui/vrml/VrmlCopy.h"

#include "document/VarnoluxDoc.h"
#include "imaging/Dib.h"
#include "support/DocumentSurroundings.h"

#include <QTest>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>

namespace fs = std::filesystem;

class VrmlCopyTest : public QObject {
    Q_OBJECT

    std::unique_ptr<test_support::ScopedDocumentSurroundings> surroundings;

    fs::path Home() const { return surroundings->tmp.Path(); }
    static void Write(const fs::path& path, const std::string& text) {
        std::ofstream(path, std::ios::binary) << text;
    }
    CString DocPath() const { return (Home() / "body.psr").string().c_str(); }
    QStringList MessageTexts() const {
        QStringList texts;
        for (const std::string& text : test_support::MessageTexts(*surroundings->ui))
            texts << QString::fromStdString(text);
        return texts;
    }

private slots:
    void init() { surroundings = std::make_unique<test_support::ScopedDocumentSurroundings>(); }
    void cleanup() { surroundings.reset(); }

    void copyBesideTheModelMapsPairsThroughTheCalibration() {
        CVarnoluxDoc doc;
        doc.ResetCalibration(); // x to column, -z to row
        const int w = doc.SensorBitmaps[0]->Width();
        const int h = doc.SensorBitmaps[0]->Height();
        Write(Home() / "body.wrl", "coord Coordinate { point [\n30 0 -20\n]\n"
                                   "texCoord TextureCoordinate { point [\n0 0\n]\n");
        const std::optional<std::string> copy = ui::vrml::WriteTexturedVrmlCopy(doc, DocPath());
        QVERIFY(copy);
        QCOMPARE(QString::fromStdString(*copy), QString::fromStdString((Home() / "bodyFT.wrl").string()));
        float image[3];
        const float point[3] = {30, 0, -20};
        doc.CadToBitmap(point, image);
        char pair[64];
        std::snprintf(pair, sizeof pair, "%f %f", image[0] / w, -image[1] / h);
        QCOMPARE(QByteArray::fromStdString(test_support::ReadText(*copy)),
                 QByteArray::fromStdString("coord Coordinate { point [\r\n30 0 -20\r\n]\r\n"
                                           "texCoord TextureCoordinate { point [\r\n" +
                                           std::string(pair) + "\r\n]\r\n"));
        QVERIFY(surroundings->ui->Messages().empty());
    }

    void missingModelIsReportedAndNothingIsWritten() {
        CVarnoluxDoc doc;
        QVERIFY(!ui::vrml::WriteTexturedVrmlCopy(doc, DocPath()));
        QCOMPARE_EQ(MessageTexts().size(), 1);
        QCOMPARE(MessageTexts()[0],
                 "Error opening file: " + QString::fromStdString((Home() / "body.wrl").string()));
        QVERIFY(!fs::exists(Home() / "bodyFT.wrl"));
    }

    void noSensorImageRefusesTheCopy() {
        CVarnoluxDoc doc;
        delete doc.SensorBitmaps[0];
        doc.SensorBitmaps[0] = new imaging::CDib;
        Write(Home() / "body.wrl", "texCoord TextureCoordinate { point [\n0 0\n]\n");
        QVERIFY(!ui::vrml::WriteTexturedVrmlCopy(doc, DocPath()));
        QCOMPARE_EQ(MessageTexts().size(), 1);
        QCOMPARE(MessageTexts()[0], QStringLiteral("No sensor image to lay onto the VRML model."));
        QVERIFY(!fs::exists(Home() / "bodyFT.wrl"));
    }

    void copyThatCannotBeWrittenIsReported() {
        CVarnoluxDoc doc;
        Write(Home() / "body.wrl", "x\n");
        fs::create_directory(Home() / "bodyFT.wrl");
        QVERIFY(!ui::vrml::WriteTexturedVrmlCopy(doc, DocPath()));
        QCOMPARE_EQ(MessageTexts().size(), 1);
        QCOMPARE(MessageTexts()[0],
                 "Error opening file: " + QString::fromStdString((Home() / "bodyFT.wrl").string()));
    }
};

QTEST_GUILESS_MAIN(VrmlCopyTest)

#include "VrmlCopyTest.moc"
