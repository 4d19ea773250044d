#include "ui/vrml/VrmlCopy.h"

#include "ui/vrml/VrmlTextureRewrite.h"

#include "afx/NativePath.h"
#include "afx/UiServices.h"
#include "document/VarnoluxDoc.h"

#include <fstream>
#include <iterator>

namespace ui::vrml {

namespace {

void ReportError(const char* format, const std::string& path) {
    CString text;
    text.Format(format, path.c_str());
    AfxMessageBox(text, MB_OK | MB_ICONERROR);
}

} // namespace

std::optional<std::string> WriteTexturedVrmlCopy(CVarnoluxDoc& doc, const CString& documentPath) {
    const std::string path = afx::NativePath(documentPath).str();
    const size_t dot = path.find_last_of('.');
    const std::string base = dot == std::string::npos ? path : path.substr(0, dot);
    const std::string sourcePath = base + ".wrl";
    const std::string copyPath = base + "FT.wrl";

    std::ifstream in(sourcePath, std::ios::binary);
    if (!in) {
        ReportError("Error opening file: %s", sourcePath);
        return std::nullopt;
    }
    const std::string source((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    in.close();

    const imaging::CDib* sensor = doc.SensorBitmaps[doc.CurrentSensor];
    const int width = sensor ? sensor->Width() : 0;
    const int height = sensor ? sensor->Height() : 0;
    const std::optional<RewriteResult> result =
        RewriteTextureCoordinates(source, width, height, [&doc](const float point[3], float pixel[2]) {
            float image[3];
            doc.CadToBitmap(point, image);
            pixel[0] = image[0];
            pixel[1] = image[1];
        });
    if (!result) {
        AfxMessageBox("No sensor image to lay onto the VRML model.", MB_OK | MB_ICONERROR);
        return std::nullopt;
    }
    if (result->pointLimitExceeded)
        AfxMessageBox("Maximum number of points exceeded!", MB_OK | MB_ICONERROR);

    std::ofstream out(copyPath, std::ios::binary | std::ios::trunc);
    if (!out) {
        ReportError("Error opening file: %s", copyPath);
        return std::nullopt;
    }
    out.write(result->text.data(), static_cast<std::streamsize>(result->text.size()));
    out.close();
    if (!out) {
        ReportError("Error writing file: %s", copyPath);
        return std::nullopt;
    }
    return copyPath;
}

} // namespace ui::vrml
