#pragma once

#include "kit/IwBrepTables.h"
#include "kit/IwCurve.h"
#include "kit/IwFileFormat.h"
#include "kit/IwObject.h"
#include "kit/IwSurface.h"

#include <istream>
#include <ostream>
#include <string>

class IwBrep;

// A B-rep in table form with the header values and the three geometry lists the rows refer to. A table
// form that was filled from a brep (not-owning flag set) leaves its curves and surfaces to the brep; any
// other owns and deletes them.
class IwBrepData : public IwObject {
public:
    IwBrepData(IwContext& context, int manifold);
    ~IwBrepData() override;

    int32_t m_lManifold = 1;
    int32_t m_lAllowComposites = 0;
    double m_dBrepTolerance = 0.0;
    uint32_t m_ulStartRegion = 0;
    double m_color[3] = {0.0, 0.0, 0.0};
    int m_bNotOwning = 0;
    IwBrepTables m_tables;
    IwTA<IwCurve*> m_uvCurves;
    IwTA<IwCurve*> m_curves3d;
    IwTA<IwSurface*> m_surfaces;
    IwAttributeIndexList m_brepAttributes;

    uint32_t GetRegionCount() const { return static_cast<uint32_t>(m_tables.regions.GetSize()); }

    // Reads one B-rep data stream from the file (opened for reading only). On IW_SUCCESS data holds a new
    // table form that the caller owns; on any failure data is left as it was and nothing is kept. The version
    // (20 unless given) and, above version 30, the attribute table belong to this call alone. On failure
    // why, when given, receives the reason, for the user.
    static IwStatus ReadFromFile(IwContext& context, const char* fileName, IwBrepData*& data, IwFileType type,
                                 int version = IW_FILE_VERSION_INITIAL,
                                 IwAttributeTable* attributes = nullptr, std::string* why = nullptr);
    static IwStatus ReadFromStream(IwContext& context, std::istream& stream, IwBrepData*& data,
                                   IwFileType type, int version = IW_FILE_VERSION_INITIAL,
                                   IwAttributeTable* attributes = nullptr);
    // Writes one stream; the text form switches the stream to fixed notation with 16 digits.
    IwStatus WriteToStream(std::ostream& stream, IwFileType type, int version = IW_FILE_VERSION_INITIAL,
                           IwAttributeTable* attributes = nullptr) const;
    // Appends one stream to the file, creating it when missing.
    IwStatus WriteToFile(const char* fileName, IwFileType type, int version = IW_FILE_VERSION_INITIAL,
                         IwAttributeTable* attributes = nullptr) const;
    // Fills an empty table form from a brep; the curves and surfaces stay the brep's. With an attribute
    // table the brep's own attributes and those of its rows get their index lists into it, the table
    // growing by every attribute not in it yet; without one no list is kept.
    IwStatus FromBrep(const IwBrep& brep, IwAttributeTable* attributes = nullptr);

    // IW part file: free curves, free surfaces, boolean-tree values and breps, written at version 31 with the
    // table of the attributes they carry. The version and table belong to the call alone. A failed read
    // leaves the arrays as they were.
    static IwStatus WritePartToFile(const char* fileName, const IwTA<IwCurve*>& curves,
                                    const IwTA<IwSurface*>& surfaces, const IwTA<long>& booleanTrees,
                                    const IwTA<IwBrep*>& breps, IwFileType type);
    static IwStatus ReadPartFromFile(IwContext& context, const char* fileName, IwTA<IwCurve*>& curves,
                                     IwTA<IwSurface*>& surfaces, IwTA<long>& booleanTrees,
                                     IwTA<IwBrep*>& breps, IwFileType type);
    static IwStatus WriteAttributeToStream(const IwAttribute* attribute, std::ostream& stream,
                                           IwFileType type);
    // On IW_SUCCESS attribute holds a new attribute with no references yet.
    static IwStatus ReadAttributeFromStream(IwContext& context, std::istream& stream, IwAttribute*& attribute,
                                            IwFileType type);

    // One curve or surface record (NURBS only).
    static IwStatus ReadCurveFromFile(IwContext& context, IwCurve*& curve, std::istream& stream,
                                      IwFileType type, int version = IW_FILE_VERSION_INITIAL,
                                      IwAttributeTable* attributes = nullptr);
    static IwStatus WriteCurveToFile(const IwCurve* curve, std::ostream& stream, IwFileType type,
                                     int version = IW_FILE_VERSION_INITIAL,
                                     IwAttributeTable* attributes = nullptr);
    static IwStatus ReadSurfaceFromFile(IwContext& context, IwSurface*& surface, std::istream& stream,
                                        IwFileType type, int version = IW_FILE_VERSION_INITIAL,
                                        IwAttributeTable* attributes = nullptr);
    static IwStatus WriteSurfaceToFile(const IwSurface* surface, std::ostream& stream, IwFileType type,
                                       int version = IW_FILE_VERSION_INITIAL,
                                       IwAttributeTable* attributes = nullptr);

    int GetType() const override { return IwBrepData_TYPE; }
    bool IsKindOf(int type) const override { return type == IwBrepData_TYPE || IwObject::IsKindOf(type); }
};
