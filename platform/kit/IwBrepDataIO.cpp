// The B-rep data stream in text and binary form.

#include "IwNurbsRecords.h"
#include "kit/IwAttributeLists.h"
#include "kit/IwBrep.h"
#include "kit/IwBrepData.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iomanip>
#include <memory>

namespace {

// ---- writing ----

struct Writer {
    IwStreamOut& out;
    bool text() const { return out.text(); }

    void Section(const char* title, size_t count, const char* countText,
                 std::initializer_list<const char*> comments, bool withComments = true) {
        if (text()) {
            out.stream << '\n' << title << '\n' << count << countText << '\n';
            if (withComments) {
                for (const char* c : comments) {
                    out.stream << c << '\n';
                }
            }
        } else {
            out.U32(static_cast<uint32_t>(count));
        }
    }
    void Attributes(const IwAttributeIndexList& list) {
        if (out.attributed()) {
            iwattr_WriteIndexList(out, list);
        }
    }
};

void WriteComposite(Writer& w, const IwTA<uint32_t>& list, const char* title, const char* countText,
                    const char* comment) {
    const uint32_t n = list.IsEmpty() ? 0 : list[0];
    w.Section(title, n, countText, {comment}, n != 0);
    int pos = 1;
    for (uint32_t j = 0; j < n; ++j) {
        const uint32_t c = list[pos];
        if (w.text()) {
            w.out.stream << j << ' ' << c;
            for (uint32_t k = 0; k < c; ++k) {
                w.out.stream << ' ' << list[pos + 1 + static_cast<int>(k)];
            }
            w.out.stream << '\n';
        } else {
            w.out.U32(c);
            for (uint32_t k = 0; k < c; ++k) {
                w.out.U32(list[pos + 1 + static_cast<int>(k)]);
            }
        }
        pos += 1 + static_cast<int>(c);
    }
}

// ---- reading ----

bool ScanDoublePrefix(IwStreamIn& in, const char* suffix, double& value) {
    std::string line;
    if (!in.Line(line)) {
        return false;
    }
    char* end = nullptr;
    value = std::strtod(line.c_str(), &end);
    if (end == line.c_str() || std::strcmp(end, suffix) != 0) {
        return in.Fail(IW_ERR_GENERAL,
                       std::string("Corrupt file - expected a number and \"") + suffix + "\"\n");
    }
    return true;
}

bool Int32Line(IwStreamIn& in, const char* suffix, int32_t& value) {
    int64_t v = 0;
    if (!in.CountLine(suffix, v)) {
        return false;
    }
    if (v < INT32_MIN || v > INT32_MAX) {
        return in.Fail(IW_ERR_GENERAL, "Corrupt file - header value out of range\n");
    }
    value = static_cast<int32_t>(v);
    return true;
}

// The fewest bytes an item of a section takes: text, two a value (the value and the blank or line end
// after it); binary, its fields.
struct ItemBytes {
    int64_t text;
    int64_t binary;
};

// Text: empty line, title, count line and the comment lines; binary: the count. The count is checked
// against the bytes left for items of their fewest bytes.
bool Section(IwStreamIn& in, const char* title, const char* countText, int comments, ItemBytes itemBytes,
             uint32_t& count, bool commentsOnlyWhenCounted = false) {
    int64_t value = 0;
    if (in.text()) {
        if (!in.ExpectLine("") || !in.ExpectLine(title) || !in.CountLine(countText, value)) {
            return false;
        }
        if (value < 0 || value > UINT32_MAX) {
            return in.Fail(IW_ERR_GENERAL, std::string("Corrupt file - bad count in ") + title + "\n");
        }
        if (!commentsOnlyWhenCounted || value != 0) {
            for (int c = 0; c < comments; ++c) {
                std::string line;
                if (!in.Line(line)) {
                    return false;
                }
                if (line.compare(0, 2, "//") != 0) {
                    return in.Fail(IW_ERR_GENERAL,
                                   std::string("Corrupt file - comment expected in ") + title + "\n");
                }
            }
        }
    } else {
        uint32_t v = 0;
        if (!in.U32(v)) {
            return false;
        }
        value = v;
    }
    if (!in.CheckCount(value, in.text() ? itemBytes.text : itemBytes.binary, title + 2)) {
        return false;
    }
    count = static_cast<uint32_t>(value);
    return true;
}

// The rows of one table, count of them (passed CheckCount for their fewest bytes): the table is sized for
// no more rows than the bytes left can hold, and each row is read by readRow.
template <typename Row, typename ReadRow>
bool ReadRows(IwStreamIn& in, int64_t count, IwSArray<Row>& table, ReadRow readRow) {
    table.Reserve(in.Presize(count));
    for (int64_t row = 0; row < count; ++row) {
        if (!readRow(table[table.Add(Row{})])) {
            return false;
        }
    }
    return true;
}

// A table's section and its rows.
template <typename Row, typename ReadRow>
bool ReadTable(IwStreamIn& in, const char* title, const char* countText, int comments, ItemBytes rowBytes,
               IwSArray<Row>& table, ReadRow readRow) {
    uint32_t count = 0;
    return Section(in, title, countText, comments, rowBytes, count) && ReadRows(in, count, table, readRow);
}

bool Index(IwStreamIn& in) {
    int64_t ignored = 0;
    return !in.text() || in.Value(ignored);
}

bool EndRow(IwStreamIn& in) {
    return !in.text() || in.SkipRestOfLine();
}

bool RowAttributes(IwStreamIn& in, IwAttributeIndexList& list) {
    return !in.attributed() || iwattr_ReadIndexList(in, list);
}

bool ReadComposite(IwStreamIn& in, const char* title, const char* countText, IwTA<uint32_t>& list) {
    uint32_t n = 0;
    if (!Section(in, title, countText, 1, {4, 4}, n, true)) {
        return false;
    }
    list.RemoveAll();
    if (n == 0) {
        return true;
    }
    list.Add(n);
    for (uint32_t j = 0; j < n; ++j) {
        uint32_t c = 0;
        if (!Index(in) || !in.ReadU32(c) || !in.CheckCount(c, in.text() ? 2 : 4, "composite member")) {
            return false;
        }
        list.Add(c);
        for (uint32_t k = 0; k < c; ++k) {
            uint32_t member = 0;
            if (!in.ReadU32(member)) {
                return false;
            }
            list.Add(member);
        }
        if (!EndRow(in)) {
            return false;
        }
    }
    return true;
}

template <typename T, typename ReadRecord>
bool ReadGeometry(IwStreamIn& in, const char* title, const char* countText, const char* itemText,
                  IwTA<T*>& list, ReadRecord read) {
    uint32_t count = 0;
    if (!Section(in, title, countText, 0, {2, 10}, count)) {
        return false;
    }
    for (uint32_t i = 0; i < count; ++i) {
        int64_t index = 0;
        if (in.text() && !in.CountLine(itemText, index)) {
            return false;
        }
        T* item = nullptr;
        if (!read(in, item)) {
            return false;
        }
        list.Add(item);
    }
    return true;
}

bool ReadStream(IwStreamIn& in, IwBrepData& d) {
    IwBrepTables& t = d.m_tables;
    const bool text = in.text();
    // Header.
    if (text) {
        if (!in.ExpectLine("//Brep Starts")) {
            return false;
        }
        if (in.attributed()) {
            if (!iwattr_ReadIndexList(in, d.m_brepAttributes)) {
                return false;
            }
        } else {
            std::string line;
            if (!in.Line(line)) {
                return false;
            }
            char tail[16] = {0};
            if (std::sscanf(line.c_str(), "%lf %lf %lf - Colo%1[r]", &d.m_color[0], &d.m_color[1],
                            &d.m_color[2], tail) != 4) {
                return in.Fail(IW_ERR_GENERAL, "Corrupt file - colour line expected\n");
            }
        }
        if (!ScanDoublePrefix(in, " - Brep Tolerance", d.m_dBrepTolerance) ||
            !Int32Line(in, " - Manifold", d.m_lManifold) ||
            !Int32Line(in, " - Allow Composites", d.m_lAllowComposites)) {
            return false;
        }
    } else {
        if (in.attributed()) {
            if (!iwattr_ReadIndexList(in, d.m_brepAttributes)) {
                return false;
            }
        } else if (!in.F64(d.m_color[0]) || !in.F64(d.m_color[1]) || !in.F64(d.m_color[2])) {
            return false;
        }
        if (!in.F64(d.m_dBrepTolerance) || !in.I32(d.m_lManifold) || !in.I32(d.m_lAllowComposites)) {
            return false;
        }
    }
    // Regions.
    int64_t regionCount = 0;
    if (text) {
        int64_t start = 0;
        std::string comment;
        if (!in.ExpectLine("") || !in.ExpectLine("//Region Data") ||
            !in.CountLine(" Regions In Brep", regionCount) || !in.CountLine(" - Start Region", start) ||
            !in.Line(comment)) {
            return false;
        }
        if (start < 0 || start > UINT32_MAX) {
            return in.Fail(IW_ERR_GENERAL, "Corrupt file - bad start region\n");
        }
        d.m_ulStartRegion = static_cast<uint32_t>(start);
    } else {
        uint32_t count = 0;
        if (!in.U32(count) || !in.U32(d.m_ulStartRegion)) {
            return false;
        }
        regionCount = count;
    }
    if (!in.CheckCount(regionCount, text ? 8 : 12, "region") ||
        !ReadRows(in, regionCount, t.regions, [&](IwRegionData& r) {
            if (text) {
                std::string line;
                long long index = 0, shells = 0, first = 0, isVoid = 0;
                char extra = 0;
                if (!in.Line(line)) {
                    return false;
                }
                if (std::sscanf(line.c_str(), "%lld %lld %lld %lld %c", &index, &shells, &first, &isVoid,
                                &extra) != 4 ||
                    shells < 0 || shells > UINT32_MAX || first < 0 || first > UINT32_MAX ||
                    isVoid < INT32_MIN || isVoid > INT32_MAX) {
                    return in.Fail(IW_ERR_GENERAL, "Corrupt file - bad region row\n");
                }
                r.numberOfShells = static_cast<uint32_t>(shells);
                r.firstShell = static_cast<uint32_t>(first);
                r.isVoidRegion = static_cast<int32_t>(isVoid);
            } else if (!in.U32(r.numberOfShells) || !in.U32(r.firstShell) || !in.I32(r.isVoidRegion)) {
                return false;
            }
            return RowAttributes(in, r.attributes);
        })) {
        return false;
    }
    if (!ReadTable(in, "//Shell Data", " Shells In Brep", 3, {6, 8}, t.shells, [&](IwShellData& s) {
            if (!Index(in) || !in.ReadU32(s.kind)) {
                return false;
            }
            bool ok = true;
            if (s.kind == IW_SHELL_FACEUSE) {
                ok = text ? in.ReadI32(s.orientation) && in.ReadU32(s.numberOfFaceuses) &&
                                in.ReadU32(s.startFaceuse)
                          : in.ReadU32(s.numberOfFaceuses) && in.ReadU32(s.startFaceuse) &&
                                in.ReadI32(s.orientation);
            } else if (s.kind == IW_SHELL_WIRE_EDGE) {
                ok = in.ReadU32(s.edge);
            } else if (s.kind == IW_SHELL_VERTEX) {
                ok = in.ReadU32(s.vertex);
            } else {
                return in.Fail(IW_ERR_GENERAL, "Corrupt file - unknown shell kind\n");
            }
            return ok && EndRow(in) && RowAttributes(in, s.attributes);
        })) {
        return false;
    }
    if (!ReadComposite(in, "//Composite Face Data", " Composite Faces In Brep", t.compositeFaces)) {
        return false;
    }
    if (!ReadTable(in, "//Faceuse Data", " Faceuses In Brep", 1, {6, 8}, t.faceuses, [&](IwFaceuseData& f) {
            return Index(in) && in.ReadU32(f.face) && in.ReadI32(f.orientation) && EndRow(in) &&
                   RowAttributes(in, f.attributes);
        })) {
        return false;
    }
    if (!ReadTable(in, "//Face Data", " Faces In Brep", 2, {20, 52}, t.faces, [&](IwFaceData& f) {
            double uMin = 0, uMax = 0, vMin = 0, vMax = 0;
            if (text) {
                if (!Index(in) || !in.ReadDouble(f.tolerance) || !in.ReadU32(f.surface) ||
                    !in.ReadU32(f.outerLoop) || !in.ReadU32(f.numberOfLoops) ||
                    !in.ReadI32(f.naturallyTrimmed) || !EndRow(in) || !in.ReadDouble(uMin) ||
                    !in.ReadDouble(uMax) || !in.ReadDouble(vMin) || !in.ReadDouble(vMax) || !EndRow(in)) {
                    return false;
                }
            } else if (!in.F64(uMin) || !in.F64(uMax) || !in.F64(vMin) || !in.F64(vMax) ||
                       !in.F64(f.tolerance) || !in.U32(f.surface) || !in.U32(f.outerLoop) ||
                       !in.U32(f.numberOfLoops) || !in.I32(f.naturallyTrimmed)) {
                return false;
            }
            f.uvDomain = IwExtent2d(uMin, vMin, uMax, vMax);
            return RowAttributes(in, f.attributes);
        })) {
        return false;
    }
    if (!ReadTable(in, "//Loop Data", " Loops In Brep", 2, {6, 8}, t.loops, [&](IwLoopData& l) {
            if (!Index(in) || !in.ReadU32(l.kind)) {
                return false;
            }
            bool ok = true;
            if (l.kind == IW_LOOP_EDGEUSE) {
                ok = in.ReadU32(l.numberOfEdgeuses) && in.ReadU32(l.startEdgeuse);
            } else if (l.kind == IW_LOOP_VERTEX) {
                ok = in.ReadU32(l.vertex);
            } else {
                return in.Fail(IW_ERR_GENERAL, "Corrupt file - unknown loop kind\n");
            }
            return ok && EndRow(in) && RowAttributes(in, l.attributes) &&
                   RowAttributes(in, l.loopuseAttributes) && RowAttributes(in, l.otherLoopuseAttributes);
        })) {
        return false;
    }
    if (!ReadComposite(in, "//Composite Edge Data", " Composite Edges In Brep", t.compositeEdges)) {
        return false;
    }
    if (!ReadTable(in, "//Edgeuse Data", " Edgeuses In Brep", 4, {12, 20}, t.edgeuses, [&](IwEUData& e) {
            if (!Index(in) || !in.ReadU32(e.kind)) {
                return false;
            }
            bool ok = true;
            switch (e.kind) {
            case IW_EU_EDGE:
                ok = in.ReadU32(e.edge) && in.ReadU32(e.loop);
                break;
            case IW_EU_VERTEX:
            case IW_EU_VERTEX_AT_POLE:
                ok = in.ReadU32(e.vertex) && in.ReadU32(e.loop);
                break;
            case IW_EU_WIRE_EDGE:
                ok = in.ReadU32(e.edge) && in.ReadU32(e.shell);
                break;
            default:
                return in.Fail(IW_ERR_GENERAL, "Corrupt file - unknown edgeuse kind\n");
            }
            ok = ok && in.ReadI32(e.orientation) && in.ReadU32(e.uvCurve);
            if (ok && e.kind == IW_EU_EDGE) {
                ok = in.ReadI32(e.nextEU) && in.ReadI32(e.mateNextEU);
            }
            return ok && EndRow(in) && RowAttributes(in, e.attributes) && RowAttributes(in, e.mateAttributes);
        })) {
        return false;
    }
    if (!ReadTable(in, "//Edge Data", " Edges In Brep", 1, {16, 44}, t.edges, [&](IwEdgeData& e) {
            double pMin = 0, pMax = 0;
            if (!Index(in) || !in.ReadDouble(e.tolerance) || !in.ReadU32(e.curve) ||
                !in.ReadU32(e.startVertex) || !in.ReadU32(e.endVertex) || !in.ReadI32(e.primaryEdgeuse) ||
                !in.ReadDouble(pMin) || !in.ReadDouble(pMax) || !EndRow(in) ||
                !RowAttributes(in, e.attributes)) {
                return false;
            }
            e.interval.SetMinMax(pMin, pMax);
            return true;
        })) {
        return false;
    }
    if (!ReadTable(in, "//Vertex Data", " Vertices In Brep", 1, {10, 32}, t.vertices, [&](IwVertexData& v) {
            return Index(in) && in.ReadDouble(v.tolerance) && in.ReadDouble(v.point.x) &&
                   in.ReadDouble(v.point.y) && in.ReadDouble(v.point.z) && EndRow(in) &&
                   RowAttributes(in, v.attributes);
        })) {
        return false;
    }
    // Geometry.
    if (!ReadGeometry(in, "//UV-Curve Data", " UV-Curves In Brep", " - UV-Curve:", d.m_uvCurves,
                      iwrec_ReadCurve) ||
        !ReadGeometry(in, "//3D-Curve Data", " 3D-Curves In Brep", " - 3D-Curve:", d.m_curves3d,
                      iwrec_ReadCurve) ||
        !ReadGeometry(in, "//Surface Data", " Surfaces In Brep", " - Surface:", d.m_surfaces,
                      iwrec_ReadSurface)) {
        return false;
    }
    std::string why;
    if (iwbrep_ValidateTables(t, d.m_uvCurves.GetSize(), d.m_curves3d.GetSize(), d.m_surfaces.GetSize(),
                              why) != IW_SUCCESS) {
        return in.Fail(IW_ERR_GENERAL, "Corrupt file - " + why + "\n");
    }
    return true;
}

IwStatus Report(IwStatus status, int line, const std::string& text) {
    iwos_ErrorMessage(status, __FILE__, line, text.c_str());
    return status;
}

} // namespace

namespace {

// One B-rep data stream into a new table form; on failure why holds the reason.
IwStatus ReadData(IwContext& context, std::istream& stream, IwBrepData*& data, IwFileType type, int version,
                  IwAttributeTable* attributes, std::string& why) {
    if (!stream.good()) {
        why = "the stream is not readable";
        return Report(IW_ERR_FILE_OPEN, __LINE__, "B-rep data stream is not readable");
    }
    IwStreamIn in(context, stream, {type, version, attributes});
    if (in.attributed() && attributes == nullptr) {
        why = "a versioned read needs an attribute table";
        return Report(IW_ERR_GENERAL, __LINE__, "A versioned B-rep data read needs an attribute table");
    }
    auto made = std::make_unique<IwBrepData>(context, 1);
    if (!ReadStream(in, *made)) {
        why = in.failure().empty() ? "it is not B-rep data" : in.failure();
        return in.status() == IW_SUCCESS ? IW_ERR_GENERAL : in.status();
    }
    data = made.release();
    return IW_SUCCESS;
}

} // namespace

IwStatus IwBrepData::ReadFromStream(IwContext& context, std::istream& stream, IwBrepData*& data,
                                    IwFileType type, int version, IwAttributeTable* attributes) {
    std::string why;
    return ReadData(context, stream, data, type, version, attributes, why);
}

IwStatus IwBrepData::ReadFromFile(IwContext& context, const char* fileName, IwBrepData*& data,
                                  IwFileType type, int version, IwAttributeTable* attributes,
                                  std::string* why) {
    const std::string name = fileName != nullptr ? fileName : "";
    IwFileIn file(name);
    if (!file.is_open()) {
        if (why != nullptr)
            *why = file.why();
        return Report(IW_ERR_FILE_OPEN, __LINE__, "Cannot open B-rep data file: " + name + ": " + file.why());
    }
    std::string reason;
    IwStatus status = ReadData(context, file.stream(), data, type, version, attributes, reason);
    if (status != IW_SUCCESS) {
        Report(status, __LINE__, "Cannot read B-rep data file: " + name + ": " + reason);
        if (why != nullptr)
            *why = reason;
    }
    return status;
}

IwStatus IwBrepData::WriteToStream(std::ostream& stream, IwFileType type, int version,
                                   IwAttributeTable* attributes) const {
    IwStreamOut out(stream, {type, version, attributes});
    if (out.attributed() && attributes == nullptr) {
        return Report(IW_ERR_GENERAL, __LINE__, "A versioned B-rep data write needs an attribute table");
    }
    std::string why;
    if (iwbrep_ValidateTables(m_tables, m_uvCurves.GetSize(), m_curves3d.GetSize(), m_surfaces.GetSize(),
                              why) != IW_SUCCESS) {
        return Report(IW_ERR_GENERAL, __LINE__, "B-rep data not written: " + why);
    }
    Writer w{out};
    const IwBrepTables& t = m_tables;
    const bool text = out.text();
    if (text) {
        stream << std::fixed << std::setprecision(16);
        stream << "//Brep Starts\n";
        if (out.attributed()) {
            iwattr_WriteIndexList(out, m_brepAttributes);
        } else {
            stream << m_color[0] << ' ' << m_color[1] << ' ' << m_color[2] << " - Color\n";
        }
        stream << m_dBrepTolerance << " - Brep Tolerance\n"
               << m_lManifold << " - Manifold\n"
               << m_lAllowComposites << " - Allow Composites\n";
        stream << "\n//Region Data\n"
               << t.regions.GetSize() << " Regions In Brep\n"
               << m_ulStartRegion << " - Start Region\n"
               << "//Index, Number Of Shells, First Shell, Is VOID Region\n";
    } else {
        if (out.attributed()) {
            iwattr_WriteIndexList(out, m_brepAttributes);
        } else {
            out.F64(m_color[0]);
            out.F64(m_color[1]);
            out.F64(m_color[2]);
        }
        out.F64(m_dBrepTolerance);
        out.I32(m_lManifold);
        out.I32(m_lAllowComposites);
        out.U32(static_cast<uint32_t>(t.regions.GetSize()));
        out.U32(m_ulStartRegion);
    }
    for (int i = 0; i < t.regions.GetSize(); ++i) {
        const IwRegionData& r = t.regions[i];
        if (text) {
            stream << i << ' ' << r.numberOfShells << ' ' << r.firstShell << ' ' << r.isVoidRegion << '\n';
        } else {
            out.U32(r.numberOfShells);
            out.U32(r.firstShell);
            out.I32(r.isVoidRegion);
        }
        w.Attributes(r.attributes);
    }
    w.Section("//Shell Data", t.shells.GetSize(), " Shells In Brep",
              {"//Index, 0(Faceuse), Orientation, Number Of Faceuses, Start Faceuse",
               "//Index, 1(Wire  Edge), Edge", "//Index, 2(Vertex), Vertex"});
    for (int i = 0; i < t.shells.GetSize(); ++i) {
        const IwShellData& s = t.shells[i];
        if (text) {
            stream << i << ' ' << s.kind;
            if (s.kind == IW_SHELL_FACEUSE) {
                stream << ' ' << s.orientation << ' ' << s.numberOfFaceuses << ' ' << s.startFaceuse;
            } else {
                stream << ' ' << (s.kind == IW_SHELL_WIRE_EDGE ? s.edge : s.vertex);
            }
            stream << '\n';
        } else {
            out.U32(s.kind);
            if (s.kind == IW_SHELL_FACEUSE) {
                out.U32(s.numberOfFaceuses);
                out.U32(s.startFaceuse);
                out.I32(s.orientation);
            } else {
                out.U32(s.kind == IW_SHELL_WIRE_EDGE ? s.edge : s.vertex);
            }
        }
        w.Attributes(s.attributes);
    }
    WriteComposite(w, t.compositeFaces, "//Composite Face Data", " Composite Faces In Brep",
                   "//Index, Face Count, Face1, Face2, ...");
    w.Section("//Faceuse Data", t.faceuses.GetSize(), " Faceuses In Brep", {"//Index, Face, Orientation"});
    for (int i = 0; i < t.faceuses.GetSize(); ++i) {
        const IwFaceuseData& f = t.faceuses[i];
        if (text) {
            stream << i << ' ' << f.face << ' ' << f.orientation << '\n';
        } else {
            out.U32(f.face);
            out.I32(f.orientation);
        }
        w.Attributes(f.attributes);
    }
    w.Section("//Face Data", t.faces.GetSize(), " Faces In Brep",
              {"//Index, Tol, Surface, Outer Loop, # of Inner Loops, Naturally Trimmed",
               "//UMin, UMax, VMin, VMax"});
    for (int i = 0; i < t.faces.GetSize(); ++i) {
        const IwFaceData& f = t.faces[i];
        const IwExtent2d& d = f.uvDomain;
        if (text) {
            stream << i << ' ' << f.tolerance << ' ' << f.surface << ' ' << f.outerLoop << ' '
                   << f.numberOfLoops << ' ' << f.naturallyTrimmed << '\n'
                   << d.GetMin().x << ' ' << d.GetMax().x << ' ' << d.GetMin().y << ' ' << d.GetMax().y
                   << '\n';
        } else {
            out.F64(d.GetMin().x);
            out.F64(d.GetMax().x);
            out.F64(d.GetMin().y);
            out.F64(d.GetMax().y);
            out.F64(f.tolerance);
            out.U32(f.surface);
            out.U32(f.outerLoop);
            out.U32(f.numberOfLoops);
            out.I32(f.naturallyTrimmed);
        }
        w.Attributes(f.attributes);
    }
    w.Section("//Loop Data", t.loops.GetSize(), " Loops In Brep",
              {"//Index, 0(Edgeuse), # Of Edgeuses, Start Edgeuse", "//Index, 1(Vertex), Vertex"});
    for (int i = 0; i < t.loops.GetSize(); ++i) {
        const IwLoopData& l = t.loops[i];
        if (text) {
            stream << i << ' ' << l.kind;
            if (l.kind == IW_LOOP_EDGEUSE) {
                stream << ' ' << l.numberOfEdgeuses << ' ' << l.startEdgeuse << '\n';
            } else {
                stream << ' ' << l.vertex << '\n';
            }
        } else {
            out.U32(l.kind);
            if (l.kind == IW_LOOP_EDGEUSE) {
                out.U32(l.numberOfEdgeuses);
                out.U32(l.startEdgeuse);
            } else {
                out.U32(l.vertex);
            }
        }
        w.Attributes(l.attributes);
        w.Attributes(l.loopuseAttributes);
        w.Attributes(l.otherLoopuseAttributes);
    }
    WriteComposite(w, t.compositeEdges, "//Composite Edge Data", " Composite Edges In Brep",
                   "//Index, Edge Count, Edge1, Edge2, ...");
    w.Section("//Edgeuse Data", t.edgeuses.GetSize(), " Edgeuses In Brep",
              {"//Index, 0(Edge), Edge, Loop, Orientation, UV Curve, Next EU, Mate Next EU",
               "//Index, 1(Vertex), Vertex, Loop, Orientation, UV Curve",
               "//Index, 2(Wire Edge), Edge, Shell, Orientation, UV Curve",
               "//Index, 3(Vertex At Pole), Vertex, Loop, Orientation, UV Curve"});
    for (int i = 0; i < t.edgeuses.GetSize(); ++i) {
        const IwEUData& e = t.edgeuses[i];
        uint32_t first = e.kind == IW_EU_EDGE || e.kind == IW_EU_WIRE_EDGE ? e.edge : e.vertex;
        uint32_t second = e.kind == IW_EU_WIRE_EDGE ? e.shell : e.loop;
        if (text) {
            stream << i << ' ' << e.kind << ' ' << first << ' ' << second << ' ' << e.orientation << ' '
                   << e.uvCurve;
            if (e.kind == IW_EU_EDGE) {
                stream << ' ' << e.nextEU << ' ' << e.mateNextEU;
            }
            stream << '\n';
        } else {
            out.U32(e.kind);
            out.U32(first);
            out.U32(second);
            out.I32(e.orientation);
            out.U32(e.uvCurve);
            if (e.kind == IW_EU_EDGE) {
                out.I32(e.nextEU);
                out.I32(e.mateNextEU);
            }
        }
        w.Attributes(e.attributes);
        w.Attributes(e.mateAttributes);
    }
    w.Section("//Edge Data", t.edges.GetSize(), " Edges In Brep",
              {"//Index, Tol, Curve, Start Vertex, End Vertex, Primary Edgeuse, Param Min, Param Max"});
    for (int i = 0; i < t.edges.GetSize(); ++i) {
        const IwEdgeData& e = t.edges[i];
        if (text) {
            stream << i << ' ' << e.tolerance << ' ' << e.curve << ' ' << e.startVertex << ' ' << e.endVertex
                   << ' ' << e.primaryEdgeuse << ' ' << e.interval.GetMin() << ' ' << e.interval.GetMax()
                   << '\n';
        } else {
            out.F64(e.tolerance);
            out.U32(e.curve);
            out.U32(e.startVertex);
            out.U32(e.endVertex);
            out.I32(e.primaryEdgeuse);
            out.F64(e.interval.GetMin());
            out.F64(e.interval.GetMax());
        }
        w.Attributes(e.attributes);
    }
    w.Section("//Vertex Data", t.vertices.GetSize(), " Vertices In Brep", {"//Index, Tol, X, Y, Z"});
    for (int i = 0; i < t.vertices.GetSize(); ++i) {
        const IwVertexData& v = t.vertices[i];
        if (text) {
            stream << i << ' ' << v.tolerance << ' ' << v.point.x << ' ' << v.point.y << ' ' << v.point.z
                   << '\n';
        } else {
            out.F64(v.tolerance);
            out.F64(v.point.x);
            out.F64(v.point.y);
            out.F64(v.point.z);
        }
        w.Attributes(v.attributes);
    }
    auto geometry = [&](const char* title, const char* countText, const char* itemText, int count,
                        auto write) {
        w.Section(title, static_cast<size_t>(count), countText, {});
        for (int i = 0; i < count; ++i) {
            if (text) {
                stream << i << itemText << '\n';
            }
            if (!write(i)) {
                return false;
            }
        }
        return true;
    };
    if (!geometry("//UV-Curve Data", " UV-Curves In Brep", " - UV-Curve:", m_uvCurves.GetSize(),
                  [&](int i) { return iwrec_WriteCurve(out, m_uvCurves[i]); }) ||
        !geometry("//3D-Curve Data", " 3D-Curves In Brep", " - 3D-Curve:", m_curves3d.GetSize(),
                  [&](int i) { return iwrec_WriteCurve(out, m_curves3d[i]); }) ||
        !geometry("//Surface Data", " Surfaces In Brep", " - Surface:", m_surfaces.GetSize(),
                  [&](int i) { return iwrec_WriteSurface(out, m_surfaces[i]); })) {
        return IW_ERR_GENERAL;
    }
    // Flushed here, where a failure shows in the stream's state: restoring the stream's locale when the
    // writer ends flushes it too, and loses a failure.
    stream.flush();
    return stream.good() ? IW_SUCCESS : Report(IW_ERR_GENERAL, __LINE__, "B-rep data stream write failed");
}

IwStatus IwBrepData::WriteToFile(const char* fileName, IwFileType type, int version,
                                 IwAttributeTable* attributes) const {
    const std::string name = fileName != nullptr ? fileName : "";
    IwFileOut file(name, IwFileOut::Mode::Append);
    if (!file.is_open()) {
        return Report(IW_ERR_FILE_OPEN, __LINE__, "Cannot open B-rep data file: " + name + ": " + file.why());
    }
    const IwStatus status = WriteToStream(file.stream(), type, version, attributes);
    if (status != IW_SUCCESS) {
        return status;
    }
    return !file.Close()
               ? Report(IW_ERR_GENERAL, __LINE__, "B-rep data file not written: " + name + ": " + file.why())
               : IW_SUCCESS;
}

IwStatus IwBrepData::FromBrep(const IwBrep& brep, IwAttributeTable* attributes) {
    if (m_tables.regions.GetSize() != 0 || !m_uvCurves.IsEmpty() || !m_curves3d.IsEmpty() ||
        !m_surfaces.IsEmpty()) {
        return Report(IW_ERR_GENERAL, __LINE__, "B-rep data is filled from a brep only when empty");
    }
    m_tables = brep.GetTables();
    m_uvCurves = brep.GetUVCurves();
    m_curves3d = brep.Get3DCurves();
    m_surfaces = brep.GetSurfaces();
    m_bNotOwning = 1;
    m_dBrepTolerance = brep.GetTolerance();
    m_lAllowComposites = brep.GetAllowComposites();
    m_color[0] = 1.0;
    m_color[1] = 0.0;
    m_color[2] = 0.0;
    m_lManifold = 0;
    m_ulStartRegion = 0;
    if (attributes == nullptr) {
        // Without a table the rows' lists could name nothing.
        iwbrep_ForEachAttributeList(m_tables, [](IwAttributeIndexList& list) { list.reset(); });
        return IW_SUCCESS;
    }
    // The brep's own attributes, then the rows' in the order they are written; each new one joins the
    // table (found by identity).
    m_brepAttributes = iwattr_CollectIndices(brep, *attributes);
    const IwAttributeTable& rowAttributes = brep.GetRowAttributes();
    iwbrep_ForEachAttributeList(m_tables, [&](IwAttributeIndexList& list) {
        if (!list) {
            return;
        }
        for (uint32_t& index : *list) {
            IwAttribute* attribute = rowAttributes[static_cast<int>(index)];
            int found = attributes->Find(attribute);
            if (found < 0) {
                attribute->AddRef();
                found = attributes->Add(attribute);
            }
            index = static_cast<uint32_t>(found);
        }
    });
    return IW_SUCCESS;
}

IwStatus IwBrepData::ReadCurveFromFile(IwContext& context, IwCurve*& curve, std::istream& stream,
                                       IwFileType type, int version, IwAttributeTable* attributes) {
    IwStreamIn in(context, stream, {type, version, attributes});
    IwCurve* made = nullptr;
    if (!iwrec_ReadCurve(in, made)) {
        return in.status() == IW_SUCCESS ? IW_ERR_GENERAL : in.status();
    }
    curve = made;
    return IW_SUCCESS;
}

IwStatus IwBrepData::WriteCurveToFile(const IwCurve* curve, std::ostream& stream, IwFileType type,
                                      int version, IwAttributeTable* attributes) {
    IwStreamOut out(stream, {type, version, attributes});
    return iwrec_WriteCurve(out, curve) ? IW_SUCCESS : IW_ERR_GENERAL;
}

IwStatus IwBrepData::ReadSurfaceFromFile(IwContext& context, IwSurface*& surface, std::istream& stream,
                                         IwFileType type, int version, IwAttributeTable* attributes) {
    IwStreamIn in(context, stream, {type, version, attributes});
    IwSurface* made = nullptr;
    if (!iwrec_ReadSurface(in, made)) {
        return in.status() == IW_SUCCESS ? IW_ERR_GENERAL : in.status();
    }
    surface = made;
    return IW_SUCCESS;
}

IwStatus IwBrepData::WriteSurfaceToFile(const IwSurface* surface, std::ostream& stream, IwFileType type,
                                        int version, IwAttributeTable* attributes) {
    IwStreamOut out(stream, {type, version, attributes});
    return iwrec_WriteSurface(out, surface) ? IW_SUCCESS : IW_ERR_GENERAL;
}
