#include "IwIgesTranslator.h"
#include "IwOcctToKit.h"
#include "IwPrivateCopy.h"
#include "kit/IwGfx.h"
#include "kit/IwIges.h"
#include "kit/IwIgesCheck.h"

#include <IFSelect_ReturnStatus.hxx>
#include <IGESBasic_Group.hxx>
#include <IGESBasic_SingularSubfigure.hxx>
#include <IGESBasic_SubfigureDef.hxx>
#include <IGESControl_Reader.hxx>
#include <IGESData_GlobalSection.hxx>
#include <IGESData_IGESEntity.hxx>
#include <IGESData_IGESModel.hxx>
#include <IGESGeom_CurveOnSurface.hxx>
#include <IGESGeom_TrimmedSurface.hxx>
#include <IGESSolid_Face.hxx>
#include <IGESSolid_ManifoldSolid.hxx>
#include <IGESSolid_Shell.hxx>
#include <IGESToBRep.hxx>
#include <IGESToBRep_CurveAndSurface.hxx>
#include <IGESToBRep_TopoSurface.hxx>
#include <Interface_EntityIterator.hxx>
#include <Interface_Graph.hxx>
#include <Message.hxx>
#include <Message_Messenger.hxx>
#include <Message_PrinterOStream.hxx>
#include <Standard_Failure.hxx>
#include <TopExp_Explorer.hxx>
#include <TopoDS.hxx>
#include <TransferBRep.hxx>
#include <Transfer_TransientProcess.hxx>
#include <XSControl_TransferReader.hxx>
#include <XSControl_WorkSession.hxx>
#include <gp_Trsf2d.hxx>

#include <cmath>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <mutex>
#include <new>
#include <string>
#include <unordered_set>
#include <vector>

namespace {

// Sends "Reading IGES file: N%" for every percent from 0 up to the one reached, each once.
class ProgressTexts {
public:
    void To(int percent) {
        while (m_last < percent && m_last < 100) {
            ++m_last;
            char text[64];
            std::snprintf(text, sizeof text, "Reading IGES file: %d%%\n", m_last);
            iwgfx_DebugPrint(text);
        }
    }

private:
    int m_last = -1;
};

enum class Kind { Curves, Brep };

Kind Classify(const TopoDS_Shape& shape) {
    TopExp_Explorer faces(shape, TopAbs_FACE);
    return faces.More() ? Kind::Brep : Kind::Curves;
}

// OpenCASCADE's own console messages are not wanted in the program's output.
void SilenceOcctMessages() {
    static std::once_flag once;
    std::call_once(once, [] {
        const Handle(Message_Messenger)& messenger = Message::DefaultMessenger();
        messenger->RemovePrinters(STANDARD_TYPE(Message_PrinterOStream));
    });
}

// Objects read so far; deleted unless handed to the caller.
struct ReadResult {
    IwTA<IwCurve*> curves;
    IwTA<IwSurface*> surfaces;
    IwTA<IwBrep*> breps;
    int facesFound = 0;
    int facesRead = 0;
    std::vector<std::string> leftOut;
    // Entities the translator makes nothing of (points, annotations, ...), by type: how many, and the first.
    std::map<int, std::pair<int, int>> withoutGeometry;
    ~ReadResult() {
        DeleteAll(curves);
        DeleteAll(surfaces);
        DeleteAll(breps);
    }
};

struct Options {
    bool curves;
    bool surfaces;
    bool breps;
    bool verbose;
    IwIgesReport* report;
};

// Reports a refusal: the kit's error report names the file, the caller's report keeps the reason alone.
IwStatus Fail(IwStatus status, int line, const std::string& reason, const std::string& path,
              IwIgesReport* report) {
    iwos_ErrorMessage(status, __FILE__, line, (path.empty() ? reason : reason + ": " + path).c_str());
    if (report != nullptr) {
        report->reason = reason;
    }
    return status;
}

// The IGES entity that a face was translated from, for reports; the independent entity when it is not known.
std::string FaceWhere(IGESControl_Reader& reader, const Handle(IGESData_IGESModel) & model,
                      const TopoDS_Face& face, const Handle(IGESData_IGESEntity) & independent) {
    Handle(IGESData_IGESEntity) entity;
    for (int mode : {0, 1, -1}) {
        try {
            entity = Handle(IGESData_IGESEntity)::DownCast(
                reader.WS()->TransferReader()->EntityFromShapeResult(face, mode));
        } catch (const Standard_Failure&) {
            entity.Nullify();
        }
        if (!entity.IsNull()) {
            break;
        }
    }
    if (entity.IsNull() || model->Number(entity) <= 0) {
        entity = independent;
    }
    return "Face of IGES entity of type " + std::to_string(entity->TypeNumber()) + " at directory entry " +
           std::to_string(2 * model->Number(entity) - 1);
}

// Whether the translator reads the entity at all: it leaves out an entity whose parameters failed to read,
// and such an entity may lack what its accessors assume (a shell read without faces has no face list).
bool Readable(const Handle(IGESData_IGESModel) & model, const Handle(IGESData_IGESEntity) & entity) {
    const int number = model->Number(entity);
    return number > 0 && !model->IsErrorEntity(number);
}

// The entities under an independent entity that each hold a face of the file, as the translator takes them:
// a face (510), a surface (trimmed, bounded or untrimmed), the faces of a shell (514) or of a solid's shells
// (186), and the face-holding entities of a subfigure (408) with the groups in it.
void FaceHolders(const Handle(IGESData_IGESModel) & model, const Handle(IGESData_IGESEntity) & entity,
                 std::vector<Handle(IGESData_IGESEntity)>& holders, int depth) {
    if (entity.IsNull() || depth > 16 || !Readable(model, entity)) {
        return;
    }
    if (entity->IsKind(STANDARD_TYPE(IGESSolid_Face)) || IGESToBRep::IsTopoSurface(entity)) {
        holders.push_back(entity);
    } else if (Handle(IGESSolid_Shell) shell = Handle(IGESSolid_Shell)::DownCast(entity); !shell.IsNull()) {
        for (int i = 1; i <= shell->NbFaces(); ++i) {
            FaceHolders(model, shell->Face(i), holders, depth + 1);
        }
    } else if (Handle(IGESSolid_ManifoldSolid) solid = Handle(IGESSolid_ManifoldSolid)::DownCast(entity);
               !solid.IsNull()) {
        FaceHolders(model, solid->Shell(), holders, depth + 1);
        for (int i = 1; i <= solid->NbVoidShells(); ++i) {
            FaceHolders(model, solid->VoidShell(i), holders, depth + 1);
        }
    } else if (Handle(IGESBasic_SingularSubfigure) instance =
                   Handle(IGESBasic_SingularSubfigure)::DownCast(entity);
               !instance.IsNull() && !instance->Subfigure().IsNull()) {
        for (int i = 1; i <= instance->Subfigure()->NbEntities(); ++i) {
            FaceHolders(model, instance->Subfigure()->AssociatedEntity(i), holders, depth + 1);
        }
    } else if (Handle(IGESBasic_Group) group = Handle(IGESBasic_Group)::DownCast(entity); !group.IsNull()) {
        for (int i = 1; i <= group->NbEntities(); ++i) {
            FaceHolders(model, group->Entity(i), holders, depth + 1);
        }
    }
}

bool HoldsFace(const TopoDS_Shape& shape) {
    return !shape.IsNull() && TopExp_Explorer(shape, TopAbs_FACE).More();
}

// Adds the face-holding entities under an independent entity that the translation made no face of to the
// faces found and the faces left out: all of them when the entity gave no shape with faces.
void CountFacesNotMade(IGESControl_Reader& reader, const Handle(IGESData_IGESModel) & model,
                       const Handle(IGESData_IGESEntity) & entity, bool madeFaces, ReadResult& result) {
    std::vector<Handle(IGESData_IGESEntity)> holders;
    FaceHolders(model, entity, holders, 0);
    const Handle(Transfer_TransientProcess)& process = reader.WS()->TransferReader()->TransientProcess();
    for (const Handle(IGESData_IGESEntity) & holder : holders) {
        if (madeFaces && (holder == entity ||
                          (!process.IsNull() && HoldsFace(TransferBRep::ShapeResult(process, holder))))) {
            continue;
        }
        ++result.facesFound;
        result.leftOut.push_back("Face of IGES entity of type " + std::to_string(holder->TypeNumber()) +
                                 " at directory entry " + std::to_string(2 * model->Number(holder) - 1) +
                                 " left out (the translator makes no face of it)");
    }
}

// Translates one independent entity; the members of a group count as independent entities of their own.
IwStatus Translate(IwContext& context, IGESControl_Reader& reader, const Handle(IGESData_IGESModel) & model,
                   const Handle(IGESData_IGESEntity) & entity, const std::string& path,
                   const Options& options, ReadResult& result, int depth) {
    const int type = entity->TypeNumber();
    const int number = 2 * model->Number(entity) - 1;
    const std::string where =
        "IGES entity of type " + std::to_string(type) + " at directory entry " + std::to_string(number);
    if (Handle(IGESBasic_Group) group = Handle(IGESBasic_Group)::DownCast(entity);
        !group.IsNull() && Readable(model, group)) {
        if (depth > 16) {
            return Fail(IW_ERR_GENERAL, __LINE__, where + " nests groups too deeply", path, options.report);
        }
        for (int m = 1; m <= group->NbEntities(); ++m) {
            Handle(IGESData_IGESEntity) member = group->Entity(m);
            if (member.IsNull()) {
                return Fail(IW_ERR_GENERAL, __LINE__, where + " has a missing member", path, options.report);
            }
            IwStatus status = Translate(context, reader, model, member, path, options, result, depth + 1);
            if (status != IW_SUCCESS) {
                return status;
            }
        }
        return IW_SUCCESS;
    }
    const int before = reader.NbShapes();
    if (!reader.TransferEntity(entity) || reader.NbShapes() == before) {
        // As in OpenCASCADE's own read, an entity that gives no shape adds nothing; the file's other
        // entities are read. Its faces count as left out.
        const int found = result.facesFound;
        if (options.breps) {
            CountFacesNotMade(reader, model, entity, false, result);
        }
        if (result.facesFound == found) {
            auto [it, added] = result.withoutGeometry.try_emplace(type, 0, number);
            ++it->second.first;
        }
        return IW_SUCCESS;
    }
    TopoDS_Shape shape = reader.Shape(reader.NbShapes());
    if (options.breps) {
        CountFacesNotMade(reader, model, entity, HoldsFace(shape), result);
    }
    std::string why;
    IwStatus status = IW_SUCCESS;
    switch (Classify(shape)) {
    case Kind::Brep:
        if (options.breps) {
            IwBrep* brep = nullptr;
            std::vector<IwOcctFaceLeftOut> leftOut;
            const IwStatus converted = iwocct_BrepFromShape(context, shape, brep, why, &leftOut);
            if (converted == IW_SUCCESS) {
                result.breps.Add(brep);
                result.facesRead += brep->GetFaceCount();
            }
            result.facesFound +=
                (brep != nullptr ? brep->GetFaceCount() : 0) + static_cast<int>(leftOut.size());
            for (const IwOcctFaceLeftOut& face : leftOut) {
                result.leftOut.push_back(FaceWhere(reader, model, face.face, entity) + " left out (" +
                                         face.why + ")");
            }
            if (converted != IW_SUCCESS && leftOut.empty()) {
                ++result.facesFound;
                result.leftOut.push_back(where + " left out (" + why + ")");
            }
        }
        break;
    case Kind::Curves:
        if (options.curves) {
            for (TopExp_Explorer e(shape, TopAbs_EDGE); status == IW_SUCCESS && e.More(); e.Next()) {
                IwCurve* curve = nullptr;
                status = iwocct_CurveFromEdge(context, TopoDS::Edge(e.Current()), curve, why);
                if (status == IW_SUCCESS) {
                    result.curves.Add(curve);
                }
            }
        }
        break;
    }
    if (status != IW_SUCCESS) {
        return Fail(status, __LINE__, where + " cannot be converted (" + why + ")", path, options.report);
    }
    return IW_SUCCESS;
}

// OpenCASCADE's translator reads through an empty face when a curve on a surface lies on a surface it cannot
// lay out in its parameter plane. Each such surface is laid out first, as that translation does; a file with
// one that gives nothing is refused.
IwStatus CheckCurvesOnSurfaces(const Handle(IGESData_IGESModel) & model, const std::vector<int>& curves,
                               const std::string& path, IwIgesReport* report) {
    if (curves.empty()) {
        return IW_SUCCESS;
    }
    IGESToBRep_CurveAndSurface tool;
    tool.SetModel(model);
    Handle(Transfer_TransientProcess) process = new Transfer_TransientProcess(model->NbEntities());
    process->SetModel(model);
    tool.SetTransferProcess(process);
    IGESToBRep_TopoSurface surfaces(tool);
    for (int n : curves) {
        Handle(IGESGeom_CurveOnSurface) curve = Handle(IGESGeom_CurveOnSurface)::DownCast(model->Entity(n));
        Handle(IGESData_IGESEntity) surface = curve->Surface();
        gp_Trsf2d trans;
        Standard_Real uFact = 1.0;
        if (!surface.IsNull() && IGESToBRep::IsTopoSurface(surface) &&
            surfaces.ParamSurface(surface, trans, uFact).IsNull()) {
            return Fail(IW_ERR_GENERAL, __LINE__,
                        "IGES entity of type 142 at directory entry " + std::to_string(2 * n - 1) +
                            " lies on a surface that cannot be translated",
                        path, report);
        }
    }
    return IW_SUCCESS;
}

// Whether the translation meets the curve on a surface only as a contour of trimmed surfaces on the curve's
// own surface: such a trimmed surface lays that surface out first and gives nothing, without reading the
// curve, where that fails.
bool OnlyContourOfItsSurface(const Interface_Graph& graph,
                             const std::unordered_set<const Standard_Transient*>& roots,
                             const Handle(IGESGeom_CurveOnSurface) & curve) {
    if (roots.count(curve.get()) > 0) {
        return false;
    }
    Interface_EntityIterator users = graph.Sharings(curve);
    if (users.NbEntities() == 0) {
        return false;
    }
    for (users.Start(); users.More(); users.Next()) {
        Handle(IGESGeom_TrimmedSurface) trimmed = Handle(IGESGeom_TrimmedSurface)::DownCast(users.Value());
        if (trimmed.IsNull() || trimmed->Surface() != curve->Surface()) {
            return false;
        }
    }
    return true;
}

IwStatus ReadInto(IwContext& context, const std::string& path, const Options& options, ReadResult& result,
                  ProgressTexts& progress) {
    // The translator reads the very bytes that passed the check, from a copy of the process's own: the file
    // itself may change after it was read (a file still being copied).
    IwPrivateCopy checked;
    {
        std::ifstream in(path, std::ios::binary);
        std::string bytes;
        char chunk[1 << 16];
        while (in.read(chunk, sizeof chunk) || in.gcount() > 0) {
            bytes.append(chunk, static_cast<size_t>(in.gcount()));
        }
        std::string why;
        if (in.bad()) {
            return Fail(IW_ERR_FILE_OPEN, __LINE__, "The file cannot be read", path, options.report);
        }
        std::vector<std::string> tolerated;
        if (iwiges_CheckStructure(bytes, why, &tolerated) != IW_SUCCESS) {
            return Fail(IW_ERR_GENERAL, __LINE__, why, path, options.report);
        }
        if (options.report != nullptr) {
            options.report->notices.insert(options.report->notices.end(), tolerated.begin(), tolerated.end());
        }
        if (!checked.Create(bytes)) {
            return Fail(IW_ERR_GENERAL, __LINE__, "The file cannot be handed to the translator", path,
                        options.report);
        }
    }
    progress.To(1);
    SilenceOcctMessages();
    IGESControl_Reader reader;
    if (reader.ReadFile(checked.Path().c_str()) != IFSelect_RetDone) {
        return Fail(IW_ERR_GENERAL, __LINE__, "The translator cannot read the file", path, options.report);
    }
    Handle(IGESData_IGESModel) model = reader.IGESModel();
    if (model.IsNull() || model->NbEntities() == 0) {
        return Fail(IW_ERR_GENERAL, __LINE__, "IGES file holds no entities", path, options.report);
    }
    // Keep the file's length unit: translate with the model's own unit as the target unit.
    IGESData_GlobalSection global = model->GlobalSection();
    // Without a known unit every length would be scaled by 0/0, and the translator loops on the result.
    if (!(global.UnitValue() > 0.0) || !std::isfinite(global.UnitValue())) {
        return Fail(IW_ERR_GENERAL, __LINE__, "IGES file names no known length unit", path, options.report);
    }
    global.SetCascadeUnit(global.UnitValue() * global.CascadeUnit());
    model->SetGlobalSection(global);
    progress.To(20);

    const int roots = reader.NbRootsForTransfer();
    std::unordered_set<const Standard_Transient*> rootSet;
    for (int i = 1; i <= roots; ++i) {
        rootSet.insert(reader.RootForTransfer(i).get());
    }
    // A curve met only as a contour of trimmed surfaces on its own surface is translated after that surface
    // is laid out: its surface is checked after the translation, unless the translation laid it out.
    std::vector<int> checkFirst, checkAfter;
    const Interface_Graph& graph = reader.WS()->Graph();
    for (int n = 1; n <= model->NbEntities(); ++n) {
        Handle(IGESGeom_CurveOnSurface) curve = Handle(IGESGeom_CurveOnSurface)::DownCast(model->Entity(n));
        if (!curve.IsNull()) {
            (OnlyContourOfItsSurface(graph, rootSet, curve) ? checkAfter : checkFirst).push_back(n);
        }
    }
    if (IwStatus status = CheckCurvesOnSurfaces(model, checkFirst, path, options.report);
        status != IW_SUCCESS) {
        return status;
    }
    IwStatus translated = IW_SUCCESS;
    if (roots <= 0) {
        translated = Fail(IW_ERR_GENERAL, __LINE__, "IGES file holds no entity that can be translated", path,
                          options.report);
    }
    for (int i = 1; translated == IW_SUCCESS && i <= roots; ++i) {
        Handle(IGESData_IGESEntity) entity = Handle(IGESData_IGESEntity)::DownCast(reader.RootForTransfer(i));
        if (entity.IsNull()) {
            translated = Fail(IW_ERR_GENERAL, __LINE__,
                              "IGES root " + std::to_string(i) + " is not an entity", path, options.report);
            break;
        }
        translated = Translate(context, reader, model, entity, path, options, result, 0);
        if (translated != IW_SUCCESS) {
            break;
        }
        if (options.verbose) {
            std::string text = "IGES entity " + std::to_string(i) + " of " + std::to_string(roots) +
                               ": type " + std::to_string(entity->TypeNumber()) + "\n";
            iwgfx_DebugPrint(text.c_str());
        }
        progress.To(20 + (75 * i) / roots);
    }
    const Handle(Transfer_TransientProcess)& process = reader.WS()->TransferReader()->TransientProcess();
    std::erase_if(checkAfter, [&](int n) {
        Handle(IGESGeom_CurveOnSurface) curve = Handle(IGESGeom_CurveOnSurface)::DownCast(model->Entity(n));
        return !process.IsNull() && !TransferBRep::ShapeResult(process, curve->Surface()).IsNull();
    });
    if (IwStatus status = CheckCurvesOnSurfaces(model, checkAfter, path, options.report);
        status != IW_SUCCESS) {
        return status;
    }
    if (translated != IW_SUCCESS) {
        return translated;
    }
    if (options.report != nullptr) {
        options.report->facesFound = result.facesFound;
        options.report->facesRead = result.facesRead;
        options.report->notices.insert(options.report->notices.end(), result.leftOut.begin(),
                                       result.leftOut.end());
    }
    if (result.facesFound > 0 && result.facesRead == 0 && result.curves.GetSize() == 0) {
        return Fail(IW_ERR_GENERAL, __LINE__,
                    "No face of the file can be converted: " + result.leftOut.front(), path, options.report);
    }
    if (options.report != nullptr) {
        for (const auto& [type, counted] : result.withoutGeometry) {
            options.report->notices.push_back(
                std::to_string(counted.first) + " IGES entities of type " + std::to_string(type) +
                " give no geometry and are left out (the first at directory entry " +
                std::to_string(counted.second) + ")");
        }
    }
    return IW_SUCCESS;
}

} // namespace

void iwiges_PrepareTranslator() {
    static std::once_flag once;
    std::call_once(once, [] {
        SilenceOcctMessages();
        IGESControl_Reader reader;
    });
}

IwStatus iwiges_ReadIges(IwContext& context, const char* fileName, IwTA<IwCurve*>* curves, int readCurves,
                         IwTA<IwSurface*>* surfaces, int readSurfaces, IwTA<IwBrep*>* breps, int readBreps,
                         int verbose, IwIgesReport* report) {
    if (report != nullptr) {
        *report = IwIgesReport();
    }
    if (fileName == nullptr || *fileName == '\0') {
        return Fail(IW_ERR_FILE_OPEN, __LINE__, "No IGES file name given", "", report);
    }
    const std::string path = fileName;
    if (!std::ifstream(path, std::ios::binary).good()) {
        return Fail(IW_ERR_FILE_OPEN, __LINE__, "The file cannot be opened", path, report);
    }
    ProgressTexts progress;
    progress.To(0);
    ReadResult result;
    IwStatus status;
    try {
        Options options{readCurves && curves != nullptr, readSurfaces && surfaces != nullptr,
                        readBreps && breps != nullptr, verbose != 0, report};
        status = ReadInto(context, path, options, result, progress);
    } catch (const Standard_Failure& failure) {
        const char* what = failure.GetMessageString();
        status = Fail(IW_ERR_GENERAL, __LINE__,
                      "IGES translation failed (" + std::string(what != nullptr ? what : "unknown") + ")",
                      path, report);
    } catch (const std::bad_alloc&) {
        status = Fail(IW_ERR_ALLOCATION, __LINE__, "Out of memory", path, report);
    } catch (const std::exception& e) {
        status = Fail(IW_ERR_GENERAL, __LINE__, "IGES translation failed (" + std::string(e.what()) + ")",
                      path, report);
    }
    if (status != IW_SUCCESS) {
        return status;
    }
    if (curves != nullptr) {
        curves->Append(result.curves);
    }
    if (surfaces != nullptr) {
        surfaces->Append(result.surfaces);
    }
    if (breps != nullptr) {
        breps->Append(result.breps);
    }
    result.curves.RemoveAll();
    result.surfaces.RemoveAll();
    result.breps.RemoveAll();
    progress.To(100);
    return IW_SUCCESS;
}
