#pragma once
// Sizes of a printed CAD view: the off-screen image that keeps the view's proportions within the page and
// a memory limit, and its place on the page.

namespace ui::cad {

struct PixelSize {
    int width = 0;
    int height = 0;
};

struct PageRect {
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;
};

// The image for a view of viewWidth x viewHeight on a page of pageWidth x pageHeight: as wide or as high as
// the page with the view's proportions, then both sides halved while 3 bytes a pixel exceed maxKilobytes.
// A view with no area is printed with the page's proportions.
PixelSize PrintImageSize(int pageWidth, int pageHeight, int viewWidth, int viewHeight, int maxKilobytes);

// The image of width x height fitted into the page, centred, keeping its proportions.
PageRect FitOnPage(int pageWidth, int pageHeight, int width, int height);

} // namespace ui::cad
