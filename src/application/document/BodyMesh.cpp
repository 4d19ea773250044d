// The body mesh of the current style: RAW and PC mesh files and the texture coordinates.
#include "FileNames.h"
#include "document/VarnoluxDoc.h"

#include "afx/NativePath.h"
#include "afx/ProfileSettings.h"
#include "afx/StartupFolder.h"
#include "afx/UiServices.h"
#include "geometry/MeshFiles.h"
#include "geometry/OctTree.h"

#include <cmath>
#include <cstdio>
#include <memory>
#include <vector>

using document::FileNameOf;

namespace {

struct FileCloser {
    void operator()(std::FILE* file) const { std::fclose(file); }
};
using File = std::unique_ptr<std::FILE, FileCloser>;

void ReportMeshOpenFailure(const CString& path) {
    CString text;
    text.Format("Error reading RAW file: %s", path.GetString());
    afx::Ui().MessageBox(text, afx::kProgramTitle, MB_OK);
}

} // namespace

void CVarnoluxDoc::ClearStyleMesh(int style) {
    CadMeshes[style].RemoveAll();
    TextureCoords[style].RemoveAll(); // they map the mesh's vertices
    OctTree::Delete(OctreeRoots[style]);
    OctreeRoots[style] = nullptr;
}

std::FILE* CVarnoluxDoc::OpenMeshFile(const CString& path) {
    const meshfiles::MeshFileName name = meshfiles::MeshFileFor(afx::NativePath(path).str());
    std::FILE* file = std::fopen(name.path.c_str(), "r");
    if (!file && !name.besideIges)
        ReportMeshOpenFailure(path);
    if (!file && name.besideIges) {
        // Not a refusal: the body still loads, but nothing on it can be found from a pixel.
        CString line;
        line.Format("***** Warning: No RAW mesh file %s: defects on this body style cannot be placed *****",
                    name.path.c_str());
        AddToLog(line, 1);
    }
    return file;
}

bool CVarnoluxDoc::LoadStyleMesh(const CString& path,
                                 const std::function<void(std::FILE*, std::vector<float>&)>& read) {
    const int style = CurrentStyle;
    ClearStyleMesh(style);
    File file(OpenMeshFile(path));
    if (!file)
        return false;
    std::vector<float> mesh;
    read(file.get(), mesh);
    file.reset();
    CArray<float, float>& target = CadMeshes[style];
    target.SetSize(static_cast<int>(mesh.size()));
    std::copy(mesh.begin(), mesh.end(), target.GetData());
    return true;
}

void CVarnoluxDoc::ReadRawFile(const CString& path) {
    CWaitCursor wait;
    if (!LoadStyleMesh(path, meshfiles::ReadRawTriangles))
        return;
    const int style = CurrentStyle;
    const CArray<float, float>& mesh = CadMeshes[style];
    TextureStale[style] = 1;
    OctreeRoots[style] = OctTree::Build(mesh.GetData(), static_cast<std::size_t>(mesh.GetSize()));
    MeshFromRaw = 1;
}

void CVarnoluxDoc::ReadPcFile(const CString& path) {
    CWaitCursor wait;
    long records = 0;
    bool whole = true;
    if (!LoadStyleMesh(path, [&](std::FILE* file, std::vector<float>& mesh) {
            records = meshfiles::ReadPcTriangles(file, mesh, &whole);
        }))
        return;
    MeshFromRaw = 0;
    if (!whole) {
        // The records before the damage stay in the mesh.
        CString read;
        if (records == 0)
            read = "no record was read";
        else if (records == 1)
            read = "only the record before it was read";
        else
            read.Format("only the %ld records before it were read", records);
        CString text;
        text.Format("The PC file %s is damaged at record %ld: %s.", path.GetString(), records + 1,
                    read.GetString());
        AddToLog("***** Error: " + text + " *****", 1);
        AfxMessageBox(text, MB_OK | MB_ICONERROR);
    }
}

bool CVarnoluxDoc::ReadMeshCommand(const char* title, const char* filter, const char* extension, bool raw) {
    afx::ProfileSettings& profile = afx::Profile();
    const char* section = afx::kProfileSection;
    afx::FileChoice choice;
    choice.title = title;
    choice.filter = filter;
    choice.defaultExtension = extension;
    choice.initialFolder = profile.GetProfileString(section, "RAWPathName", afx::StartupFolder());
    choice.initialName = profile.GetProfileString(section, "RAWFileName", "");
    const std::optional<CString> path = afx::Ui().ChooseOpenFile(choice);
    if (!path)
        return false;
    CWaitCursor wait;
    if (raw)
        ReadRawFile(*path);
    else
        ReadPcFile(*path);
    SetModifiedFlag(TRUE);
    CadRevision += 100;
    InvalidateCadViews();
    InvalidateBitmapViews();
    InvalidateMaskViews();
    profile.WriteProfileString(section, "RAWPathName", *path);
    profile.WriteProfileString(section, "RAWFileName", FileNameOf(*path));
    return true;
}

void CVarnoluxDoc::OnReadPcDataFile() {
    ReadMeshCommand("Read PC Data File", "PC File (*.pc)", ".pc", false);
}

void CVarnoluxDoc::OnAddRawCadData() {
    ReadMeshCommand("", "RAW File (*.raw)", ".raw", true);
}

void CVarnoluxDoc::BuildTextureCoords() {
    afx::ProgressWindow progress;
    const int style = CurrentStyle;
    CArray<float, float>& coords = TextureCoords[style];
    coords.RemoveAll();
    const CDib* sensor = SensorBitmaps[CurrentSensor];
    const double w = sensor ? sensor->Width() : 0;
    const double h = sensor ? sensor->Height() : 0;
    // Without a texture bitmap yet the image is used unscaled.
    const double sx = TextureBitmap ? TextureBitmap->textureScaleX : 1.0;
    const double sy = TextureBitmap ? TextureBitmap->textureScaleY : 1.0;
    const CArray<float, float>& mesh = CadMeshes[style];
    const int n = mesh.GetSize() - mesh.GetSize() % 3;
    int lastSent = -1;
    for (int i = 0; i < n; i += 3) {
        const float vertex[3] = {mesh[i], mesh[i + 1], mesh[i + 2]};
        float image[3];
        CadToBitmap(vertex, image);
        coords.Add(static_cast<float>(image[0] / w * sx));
        coords.Add(static_cast<float>(1.0 - image[1] / h * sy));
        const int p = static_cast<int>(std::trunc(static_cast<double>(i) / n * 100.0));
        if (p != lastSent) {
            progress.SetPos(p);
            lastSent = p;
        }
    }
}

bool CVarnoluxDoc::RefreshTextureBitmap() {
    const int style = CurrentStyle;
    if (!TextureStale[style])
        return false;
    RestoreFiducialBackgrounds();
    if (!TextureBitmap)
        TextureBitmap = new CDib;
    TextureBitmap->StretchFrom(SensorBitmaps[CurrentSensor], 1.0, imaging::kTextureStretch);
    TextureStale[style] = 0;
    BuildTextureCoords();
    PaintFiducialImages();
    return true;
}
