#pragma once
// Printing the CAD view: the scene rendered once into an off-screen framebuffer of the view's context, at the
// page's proportions within a memory limit, on a light grey background, then fitted onto every page.

#include <QImage>
#include <QString>

class QPrinter;

namespace ui::cad {

class CadScene;

// Largest off-screen image, in kilobytes of 24-bit pixels.
inline constexpr int kMaxPrintMemoryKB = 8192;

// Renders the scene for a view of viewWidth x viewHeight onto a page of pageWidth x pageHeight device pixels.
// The view's OpenGL context must be current; its state is as before afterwards. A null image when no
// framebuffer could be made.
QImage RenderPrintImage(CadScene& scene, int viewWidth, int viewHeight, int pageWidth, int pageHeight);

// Renders and prints the view on one page. False, with the reason in error, when nothing was printed.
bool PrintScene(CadScene& scene, int viewWidth, int viewHeight, QPrinter& printer, QString& error);

} // namespace ui::cad
