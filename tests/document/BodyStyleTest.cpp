// Adding body styles up to the limit, stepping through them, the refused delete.
#include "DocumentFixture.h"

namespace document_test {
namespace {

TEST_F(DocumentTest, NewStylesUpToTenThenTheLimitMessage) {
    CVarnoluxDoc doc;
    CountingView bitmap(DocumentViewKind::Bitmap), cad(DocumentViewKind::Cad), mask(DocumentViewKind::Mask);
    for (DocumentView* v : std::initializer_list<DocumentView*>{&bitmap, &cad, &mask})
        doc.AddView(v);
    for (int i = 0; i < 9; ++i)
        doc.OnNewEmptyBodyStyle();
    EXPECT_EQ(doc.StyleCount, 10);
    EXPECT_EQ(doc.CurrentStyle, 9);
    EXPECT_EQ(bitmap.invalidated, 9);
    EXPECT_EQ(cad.invalidated, 9);
    EXPECT_EQ(mask.invalidated, 9);
    for (int style = 1; style < 10; ++style) {
        EXPECT_EQ(doc.MaskIsOld[style], 1) << style;
        EXPECT_EQ(doc.MaskExists[style], 0) << style;
        EXPECT_EQ(doc.TextureStale[style], 1) << style;
        for (auto* table :
             {&doc.ToolLineBitmap, &doc.ToolFillBitmap, &doc.ToolMask, &doc.EdgeLineBitmap,
              &doc.ScannerFillBitmap, &doc.ScannerMask, &doc.ZoneBitmap, &doc.MaskDisplayBitmap}) {
            ASSERT_NE((*table)[style], nullptr) << style;
            EXPECT_EQ((*table)[style]->Width(), 300);
            EXPECT_TRUE((*table)[style]->HasPixels());
        }
    }
    EXPECT_EQ(doc.MaskIsOld[0], 0);
    EXPECT_FALSE(doc.IsModified());
    EXPECT_TRUE(ui->Messages().empty());

    doc.OnNewEmptyBodyStyle();
    EXPECT_EQ(doc.StyleCount, 10);
    EXPECT_EQ(doc.CurrentStyle, 9);
    ASSERT_EQ(ui->Messages().size(), 1u);
    EXPECT_EQ(ui->Messages()[0].text,
              CString("Can not create new empty style.  \nThe maximum number of styles is 10"));
    EXPECT_EQ(ui->Messages()[0].type & MB_ICONMASK, MB_ICONERROR);
    EXPECT_EQ(bitmap.invalidated, 9);
}

TEST_F(DocumentTest, NextStyleWrapsAndOneStyleRefuses) {
    CVarnoluxDoc doc;
    doc.NextBodyStyle();
    EXPECT_EQ(doc.CurrentStyle, 0);
    EXPECT_EQ(doc.CadOverlayStale, 0);
    ASSERT_EQ(ui->Messages().size(), 1u);
    EXPECT_EQ(ui->Messages()[0].text.str().rfind(
                  "Currently, there is only one style. If you want add another style,\n", 0),
              0u);

    doc.OnNewEmptyBodyStyle();
    doc.OnNewEmptyBodyStyle();
    EXPECT_EQ(doc.CurrentStyle, 2);
    CountingView bitmap(DocumentViewKind::Bitmap);
    doc.AddView(&bitmap);
    doc.NextBodyStyle();
    EXPECT_EQ(doc.CurrentStyle, 0);
    EXPECT_EQ(doc.CadOverlayStale, 1);
    EXPECT_EQ(bitmap.invalidated, 1);
    doc.NextBodyStyle();
    EXPECT_EQ(doc.CurrentStyle, 1);

    doc.OnDeleteCurrentStyle();
    EXPECT_EQ(doc.StyleCount, 3);
    EXPECT_EQ(ui->Messages().back().text, CString("Sorry. Delete current model is not available."));
}

} // namespace
} // namespace document_test
