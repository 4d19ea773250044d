// Texture coordinates of the VRML model laid onto the sensor image.
#include "ui/vrml/VrmlTextureRewrite.h"

#include <QTest>

#include <optional>
#include <string>

using namespace ui::vrml;

namespace {

constexpr int kW = 400;
constexpr int kH = 200;

// Point (i, 0, 0) lies on pixel (i * W / 2, i * H / 4), so points 1 and 2 give (W/2, H/4) and (W, H/2).
void ByIndex(const float point[3], float pixel[2]) {
    pixel[0] = point[0] * kW / 2.0f;
    pixel[1] = point[0] * kH / 4.0f;
}

// The two points of the example map to (W/2, H/4) and (W, H).
void Example(const float point[3], float pixel[2]) {
    pixel[0] = point[0] == 1.0f ? kW / 2.0f : kW;
    pixel[1] = point[0] == 1.0f ? kH / 4.0f : kH;
}

// The rewritten text; none when the rewrite refused.
std::optional<QByteArray> Rewrite(const std::string& text, const PixelOfPoint& pixelOf = ByIndex) {
    const std::optional<RewriteResult> result = RewriteTextureCoordinates(text, kW, kH, pixelOf);
    if (!result)
        return std::nullopt;
    return QByteArray::fromStdString(result->text);
}

} // namespace

class VrmlTextureRewriteTest : public QObject {
    Q_OBJECT

private slots:
    void texturePairsBecomeImagePositionsOfTheirPoints() {
        const std::string source = "#VRML V2.0 utf8\r\n"
                                   "Shape { geometry IndexedFaceSet {\r\n"
                                   "  coord Coordinate { point [\r\n"
                                   "1 0 0,2 0 0\r\n"
                                   "  ] }\r\n"
                                   "  texCoord TextureCoordinate { point [\r\n"
                                   "0 0,1 1\r\n"
                                   "  ] }\r\n"
                                   "} }\r\n";
        const QByteArray expected = "#VRML V2.0 utf8\r\n"
                                    "Shape { geometry IndexedFaceSet {\r\n"
                                    "  coord Coordinate { point [\r\n"
                                    "1 0 0,2 0 0\r\n"
                                    "  ] }\r\n"
                                    "  texCoord TextureCoordinate { point [\r\n"
                                    "0.500000 -0.250000,1.000000 -1.000000\r\n"
                                    "  ] }\r\n"
                                    "} }\r\n";
        const std::optional<QByteArray> out = Rewrite(source, Example);
        QVERIFY(out);
        QCOMPARE(*out, expected);
    }

    void pointsAndPairsAreTakenInFileOrderAcrossLinesOfUpToSeven() {
        std::string source = "coord Coordinate { point [\n";
        for (int i = 1; i <= 9; ++i)
            source += std::to_string(i) + " 0 0" + (i == 7 || i == 9 ? "\n" : ",");
        source += "]\ntexCoord TextureCoordinate { point [\n"
                  "5 5,5 5,5 5,5 5,5 5,5 5,5 5,5 5\n" // eight pairs: the eighth is not read
                  "5 5\n"
                  "\n"
                  "]\n";
        const std::optional<QByteArray> out = Rewrite(source);
        QVERIFY(out);
        const QByteArray pairs =
            "0.500000 -0.250000,1.000000 -0.500000,1.500000 -0.750000,2.000000 -1.000000,"
            "2.500000 -1.250000,3.000000 -1.500000,3.500000 -1.750000\r\n"
            "4.000000 -2.000000\r\n"
            "\r\n";
        QVERIFY2(out->contains("TextureCoordinate { point [\r\n" + pairs + "]\r\n"), out->constData());
    }

    void linesEndAtLineFeedCarriageReturnOrBoth_data() {
        QTest::addColumn<QByteArray>("end");
        QTest::newRow("LF") << QByteArray("\n");
        QTest::newRow("CR") << QByteArray("\r");
        QTest::newRow("CRLF") << QByteArray("\r\n");
    }
    void linesEndAtLineFeedCarriageReturnOrBoth() {
        QFETCH(QByteArray, end);
        const std::string e = end.toStdString();
        const QByteArray expected =
            "a\r\ncoord Coordinate { point [\r\n1 0 0\r\n]\r\n"
            "texCoord TextureCoordinate { point [\r\n0.500000 -0.250000\r\n]\r\nz\r\n";
        const std::string source = "a" + e + "coord Coordinate { point [" + e + "1 0 0" + e + "]" + e +
                                   "texCoord TextureCoordinate { point [" + e + "0 0" + e + "]" + e + "z";
        const std::optional<QByteArray> out = Rewrite(source);
        QVERIFY(out);
        QCOMPARE(*out, expected);
    }

    void textWithoutCoordinatesKeepsItsLinesEndedByCrLf() {
        const std::optional<QByteArray> blank = Rewrite("x\r\n\r\ny");
        QVERIFY(blank);
        QCOMPARE(*blank, QByteArray("x\r\n\r\ny\r\n"));
        const std::optional<QByteArray> empty = Rewrite("");
        QVERIFY(empty);
        QCOMPARE(*empty, QByteArray());
    }

    void pairsBeyondThePointsReadKeepTheirOwnValues() {
        const std::string source = "coord Coordinate { point [\n1 0 0\n]\n"
                                   "texCoord TextureCoordinate { point [\n0 0,0.25 0.75\n]\n";
        const std::optional<QByteArray> out = Rewrite(source);
        QVERIFY(out);
        QVERIFY2(out->contains("\r\n0.500000 -0.250000,0.250000 0.750000\r\n"), out->constData());
    }

    void coordinatesPastTheLimitAreDroppedAndReported() {
        std::string source = "coord Coordinate { point [\n";
        // 1426 lines of seven points make 29,946 floats; the next line's six would pass 29,950.
        for (int line = 0; line < 1426; ++line)
            source += "1 0 0,1 0 0,1 0 0,1 0 0,1 0 0,1 0 0,1 0 0\n";
        source += "2 0 0,2 0 0\n1 0 0\n]\ntexCoord TextureCoordinate { point [\n";
        for (int line = 0; line < 1427; ++line)
            source += "7 7,7 7,7 7,7 7,7 7,7 7,7 7\n";
        source += "]\n";
        const std::optional<RewriteResult> result = RewriteTextureCoordinates(source, kW, kH, ByIndex);
        QVERIFY(result);
        QVERIFY(result->pointLimitExceeded);
        // Point 9983 is the "1 0 0" after the dropped line; pairs past it keep 7 7.
        const size_t last = result->text.rfind("TextureCoordinate");
        const std::string tail = result->text.substr(last);
        QVERIFY2(tail.find("1.000000 -0.500000") == std::string::npos, "a pair maps a dropped point");
        QVERIFY(tail.find("0.500000 -0.250000,7.000000 7.000000") != std::string::npos);
    }

    void imageWithoutWidthOrHeightIsRefused() {
        QVERIFY(!RewriteTextureCoordinates("x", 0, 10, ByIndex));
        QVERIFY(!RewriteTextureCoordinates("x", 10, 0, ByIndex));
    }

    void scanningStopsAtTheEndOfALineWithoutReadingFurther() {
        // A number cut by the end of the data, and groups that stop at a missing comma.
        const std::string source = "coord Coordinate { point [\n1 0 0,2 0 0 3 0 0\n]\n"
                                   "texCoord TextureCoordinate { point [\n0 0 , 1 1\n0 1e";
        const std::optional<QByteArray> out = Rewrite(source);
        QVERIFY(out);
        QVERIFY2(out->contains("[\r\n0.500000 -0.250000\r\n1.000000 -0.500000\r\n"), out->constData());
    }
};

QTEST_GUILESS_MAIN(VrmlTextureRewriteTest)

#include "VrmlTextureRewriteTest.moc"
