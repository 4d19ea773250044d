// Adding and stepping through body styles.
#include "document/VarnoluxDoc.h"

#include "afx/UiServices.h"
#include "geometry/OctTree.h"

using namespace document;

void CVarnoluxDoc::OnNewEmptyBodyStyle() {
    if (StyleCount >= kMaxBodyStyles) {
        CString text;
        text.Format("Can not create new empty style.  \nThe maximum number of styles is %d", kMaxBodyStyles);
        AfxMessageBox(text, MB_ICONERROR);
        return;
    }
    ++StyleCount;
    const int style = StyleCount - 1;
    CurrentStyle = style;
    // A style index is reused only after a .psr load; drop what an earlier holder left.
    DeleteMaskBitmaps(style);
    MakeMaskBitmaps(style);
    OctTree::Delete(OctreeRoots[style]);
    OctreeRoots[style] = nullptr;
    MaskExists[style] = 0;
    MaskImageSensor[static_cast<std::size_t>(style)] = -1;
    MaskIsOld[style] = 1;
    MaskLinesEdited[style] = 0;
    TextureStale[style] = 1;
    InvalidateBitmapViews();
    InvalidateCadViews();
    InvalidateMaskViews();
}

void CVarnoluxDoc::OnNextBodyStyle() {
    if (StyleCount < 2) {
        AfxMessageBox(
            "Currently, there is only one style. If you want add another style,\nthen select \"New Empty "
            "Body Style\" under the Tools menu.\nThen you will need to read the IGS file for the new "
            "style.",
            MB_OK);
        return;
    }
    if (++CurrentStyle >= StyleCount)
        CurrentStyle = 0;
    InvalidateBitmapViews();
    InvalidateCadViews();
    InvalidateMaskViews();
    CadOverlayStale = 1;
}

void CVarnoluxDoc::OnDeleteCurrentStyle() {
    AfxMessageBox("Sorry. Delete current model is not available.", MB_OK);
}
