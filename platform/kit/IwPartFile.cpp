// The IW part file.

#include "IwNurbsRecords.h"
#include "kit/IwAttributeLists.h"
#include "kit/IwBrep.h"
#include "kit/IwBrepData.h"
#include "kit/IwGfx.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <limits>
#include <memory>

namespace {

constexpr int64_t kVersionFactor = 1000000;

IwStatus Report(IwStatus status, int line, const std::string& text) {
    iwos_ErrorMessage(status, __FILE__, line, text.c_str());
    return status;
}

const char* TreeWord(long value) {
    switch (value) {
    case -1:
        return "   // UNION";
    case -2:
        return "   // SUBTRACT";
    case -3:
        return "   // INTERSECT";
    case -4:
        return "   // MERGE";
    default:
        return nullptr;
    }
}

bool WriteAttribute(IwStreamOut& out, const IwAttribute& a) {
    const auto& longs = a.GetLongElements();
    const auto& doubles = a.GetDoubleElements();
    const auto& chars = a.GetCharacterElements();
    if (out.text()) {
        // The text form has numbers only: a NaN or an infinity would be written as a word its reader refuses.
        if (!std::all_of(doubles.begin(), doubles.end(), [](double v) { return std::isfinite(v); })) {
            iwos_ErrorMessage(
                IW_ERR_GENERAL, __FILE__, __LINE__,
                "An attribute holds a value that is not a number; the text form cannot carry it");
            return false;
        }
        out.stream << a.GetID() << ' ' << a.GetBehavior() << ' ' << longs.size() << ' ' << doubles.size()
                   << ' ' << chars.size() << '\n';
        if (!longs.empty()) {
            for (int32_t v : longs) {
                out.stream << v << ' ';
            }
            out.stream << '\n';
        }
        if (!doubles.empty()) {
            for (double v : doubles) {
                out.stream << v << ' ';
            }
            out.stream << '\n';
        }
        if (!chars.empty()) {
            out.stream.write(chars.data(), static_cast<std::streamsize>(chars.size()));
            out.stream << '\n';
        }
    } else {
        out.U32(a.GetID());
        out.I32(a.GetBehavior());
        out.U32(static_cast<uint32_t>(longs.size()));
        out.U32(static_cast<uint32_t>(doubles.size()));
        out.U32(static_cast<uint32_t>(chars.size()));
        for (int32_t v : longs) {
            out.I32(v);
        }
        for (double v : doubles) {
            out.F64(v);
        }
        out.stream.write(chars.data(), static_cast<std::streamsize>(chars.size()));
    }
    return out.good();
}

bool ReadAttribute(IwStreamIn& in, IwAttribute*& attribute) {
    uint32_t id = 0, longCount = 0, doubleCount = 0, charCount = 0;
    int32_t behaviour = 0;
    if (!in.ReadU32(id) || !in.ReadI32(behaviour) || !in.ReadU32(longCount) || !in.ReadU32(doubleCount) ||
        !in.ReadU32(charCount) || (in.text() && !in.SkipRestOfLine())) {
        return false;
    }
    if (!in.CheckCount(longCount, in.text() ? 2 : 4, "attribute long") ||
        !in.CheckCount(doubleCount, in.text() ? 2 : 8, "attribute double") ||
        !in.CheckCount(charCount, 1, "attribute character")) {
        return false;
    }
    // The arrays grow as the elements arrive (see Presize).
    std::vector<int32_t> longs;
    std::vector<double> doubles;
    std::vector<char> chars;
    longs.reserve(static_cast<size_t>(in.Presize(longCount)));
    doubles.reserve(static_cast<size_t>(in.Presize(doubleCount)));
    chars.reserve(static_cast<size_t>(in.Presize(charCount)));
    for (uint32_t k = 0; k < longCount; ++k) {
        int32_t v = 0;
        if (!in.ReadI32(v)) {
            return false;
        }
        longs.push_back(v);
    }
    if (in.text() && longCount > 0 && !in.SkipRestOfLine()) {
        return false;
    }
    for (uint32_t k = 0; k < doubleCount; ++k) {
        double v = 0.0;
        if (!in.ReadDouble(v)) {
            return false;
        }
        doubles.push_back(v);
    }
    if (in.text() && doubleCount > 0 && !in.SkipRestOfLine()) {
        return false;
    }
    for (uint32_t k = 0; k < charCount; ++k) {
        char c = 0;
        if (in.text() ? !(in.stream >> c) : !in.stream.get(c)) {
            return in.Fail(IW_ERR_CORRUPT_FILE, "Illegal End Of File - Corrupt file\n");
        }
        chars.push_back(c);
    }
    if (in.text() && charCount > 0 && !in.SkipRestOfLine()) {
        return false;
    }
    attribute = IwAttribute::CreateAttribute(in.context, id, behaviour, std::move(longs), std::move(doubles),
                                             std::move(chars));
    return true;
}

// Text: a line "<prefix><number><suffix>".
bool NumberLine(IwStreamIn& in, const char* prefix, const char* suffix, int64_t& value) {
    std::string line;
    if (!in.Line(line)) {
        return false;
    }
    const size_t length = std::strlen(prefix);
    char* end = nullptr;
    long long parsed =
        line.compare(0, length, prefix) == 0 ? std::strtoll(line.c_str() + length, &end, 10) : 0;
    if (end == nullptr || end == line.c_str() + length ||
        std::strncmp(end, suffix, std::strlen(suffix)) != 0) {
        return in.Fail(IW_ERR_GENERAL, std::string("Corrupt file - expected \"") + prefix + "\"\n");
    }
    value = parsed;
    return true;
}

// What a part read has made so far; deleted unless handed to the caller.
struct PartContents {
    IwTA<IwCurve*> curves;
    IwTA<IwSurface*> surfaces;
    IwTA<long> trees;
    IwTA<IwBrep*> breps;
    ~PartContents() {
        DeleteAll(curves);
        DeleteAll(surfaces);
        DeleteAll(breps);
    }
};

// Releases the attribute table of one part read or write when it ends.
struct TableGuard {
    IwAttributeTable table;
    ~TableGuard() { iwattr_ReleaseTable(table); }
};

bool ReadPart(IwStreamIn& in, PartContents& part) {
    const bool text = in.text();
    int64_t counts[4] = {0, 0, 0, 0};
    if (text) {
        if (!in.ExpectLine("//[Output Summary]") || !NumberLine(in, "//   (1) ", " Curves", counts[0]) ||
            !NumberLine(in, "//   (2) ", " Surfaces", counts[1]) ||
            !NumberLine(in, "//   (3) ", " Boolean Tree Nodes", counts[2]) ||
            !NumberLine(in, "//   (4) ", " Breps", counts[3])) {
            return false;
        }
    } else {
        for (int64_t& count : counts) {
            int32_t value = 0;
            if (!in.I32(value)) {
                return false;
            }
            count = value;
        }
    }
    // The first value carries the version above one million (compared unsigned).
    const uint64_t first = static_cast<uint32_t>(counts[0]);
    if (first > static_cast<uint64_t>(kVersionFactor)) {
        in.options.version = static_cast<int>(first / kVersionFactor);
        counts[0] = static_cast<int64_t>(first % kVersionFactor);
    }
    for (int64_t count : counts) {
        if (!in.CheckCount(count, text ? 4 : 4, "part")) {
            return false;
        }
    }
    for (int64_t i = 0; i < counts[0]; ++i) {
        int64_t index = 0;
        IwCurve* curve = nullptr;
        if ((text && (!in.ExpectLine("") || !NumberLine(in, "[Curve #", "]", index))) ||
            !iwrec_ReadCurve(in, curve)) {
            return false;
        }
        part.curves.Add(curve);
    }
    for (int64_t i = 0; i < counts[1]; ++i) {
        int64_t index = 0;
        IwSurface* surface = nullptr;
        if ((text && (!in.ExpectLine("") || !NumberLine(in, "[Surface #", "]", index))) ||
            !iwrec_ReadSurface(in, surface)) {
            return false;
        }
        part.surfaces.Add(surface);
    }
    if (text && (!in.ExpectLine("") || !in.ExpectLine("// Boolean Trees"))) {
        return false;
    }
    for (int64_t i = 0; i < counts[2]; ++i) {
        int64_t value = 0;
        if (text) {
            if (!NumberLine(in, "", "", value)) {
                return false;
            }
        } else {
            int32_t v = 0;
            if (!in.I32(v)) {
                return false;
            }
            value = v;
        }
        if (value < std::numeric_limits<int32_t>::min() || value > std::numeric_limits<int32_t>::max()) {
            return in.Fail(IW_ERR_GENERAL, "Corrupt file - boolean-tree value out of range\n");
        }
        part.trees.Add(static_cast<long>(value));
    }
    if (text && (!in.ExpectLine("") || !in.ExpectLine(""))) {
        return false;
    }
    for (int64_t i = 0; i < counts[3]; ++i) {
        int64_t index = 0;
        if (text && (!in.ExpectLine("") || !in.ExpectLine("") || !NumberLine(in, "[Brep #", "]", index))) {
            return false;
        }
        IwBrepData* data = nullptr;
        IwStatus status = IwBrepData::ReadFromStream(in.context, in.stream, data, in.options.type,
                                                     in.options.version, in.options.attributes);
        std::unique_ptr<IwBrepData> owned(data);
        if (status != IW_SUCCESS) {
            return in.Fail(status, "B-rep data stream of the part cannot be read\n");
        }
        auto brep = std::unique_ptr<IwBrep>(new (in.context) IwBrep(in.context));
        if (brep->MakeTopologyFromData(*owned, in.options.attributes) != IW_SUCCESS) {
            return in.Fail(IW_ERR_GENERAL, "B-rep of the part cannot be built\n");
        }
        if (owned->m_brepAttributes) {
            for (uint32_t a : *owned->m_brepAttributes) {
                brep->AddAttribute((*in.options.attributes)[static_cast<int>(a)]);
            }
        }
        part.breps.Add(brep.release());
    }
    if (in.options.version > 30) {
        int64_t count = 0;
        if (text) {
            std::string line;
            if (!in.Line(line) || !NumberLine(in, "", " // Total number of attributes", count)) {
                return false;
            }
        } else {
            int32_t v = 0;
            if (!in.I32(v)) {
                return false;
            }
            count = v;
        }
        if (!in.CheckCount(count, 10, "attribute")) {
            return false;
        }
        if (count >= IW_MAX_ATTRIBUTE_INDEX) {
            return in.Fail(IW_ERR_GENERAL, "Corrupt file - too many attributes\n");
        }
        IwAttributeTable& table = *in.options.attributes;
        for (int64_t i = 0; i < count; ++i) {
            int64_t index = 0;
            IwAttribute* attribute = nullptr;
            if ((text && (!in.ExpectLine("") || !NumberLine(in, "Attribute #", "", index))) ||
                !ReadAttribute(in, attribute)) {
                return false;
            }
            attribute->AddRef();
            if (i >= table.GetSize()) {
                table.SetSize(static_cast<int>(i) + 1);
            }
            IwAttribute* placeholder = table[static_cast<int>(i)];
            table[static_cast<int>(i)] = attribute;
            if (placeholder != nullptr) {
                // Every object that carries the placeholder, and every brep row, gets the attribute instead.
                std::vector<IwAObject*> users = placeholder->GetUsers();
                for (IwAObject* user : users) {
                    user->AddAttribute(attribute);
                    user->RemoveAttribute(placeholder);
                }
                for (IwBrep* brep : part.breps) {
                    brep->ReplaceRowAttribute(placeholder, attribute);
                }
                placeholder->Release();
            }
        }
    }
    return true;
}

} // namespace

IwStatus IwBrepData::WriteAttributeToStream(const IwAttribute* attribute, std::ostream& stream,
                                            IwFileType type) {
    IwStreamOut out(stream, {type, IW_FILE_VERSION_PART, nullptr});
    if (attribute == nullptr || !WriteAttribute(out, *attribute)) {
        return Report(IW_ERR_GENERAL, __LINE__, "Attribute record not written");
    }
    return IW_SUCCESS;
}

IwStatus IwBrepData::ReadAttributeFromStream(IwContext& context, std::istream& stream,
                                             IwAttribute*& attribute, IwFileType type) {
    IwStreamIn in(context, stream, {type, IW_FILE_VERSION_PART, nullptr});
    IwAttribute* made = nullptr;
    if (!ReadAttribute(in, made)) {
        return in.status() == IW_SUCCESS ? IW_ERR_GENERAL : in.status();
    }
    attribute = made;
    return IW_SUCCESS;
}

namespace {

IwStatus WritePart(std::ostream& file, const IwTA<IwCurve*>& curves, const IwTA<IwSurface*>& surfaces,
                   const IwTA<long>& booleanTrees, const IwTA<IwBrep*>& breps, IwFileType type) {
    TableGuard attributes;
    IwStreamOut out(file, {type, IW_FILE_VERSION_PART, &attributes.table});
    const bool text = out.text();
    const int64_t first = curves.GetSize() + kVersionFactor * IW_FILE_VERSION_PART;
    if (text) {
        // Free curves and surfaces keep every bit of their values (17 significant digits).
        file.precision(17);
        file << "//[Output Summary]\n"
             << "//   (1) " << first << " Curves\n"
             << "//   (2) " << surfaces.GetSize() << " Surfaces\n"
             << "//   (3) " << booleanTrees.GetSize() << " Boolean Tree Nodes\n"
             << "//   (4) " << breps.GetSize() << " Breps\n";
    } else {
        out.I32(static_cast<int32_t>(first));
        out.I32(surfaces.GetSize());
        out.I32(booleanTrees.GetSize());
        out.I32(breps.GetSize());
    }
    for (int i = 0; i < curves.GetSize(); ++i) {
        if (text) {
            file << "\n[Curve #" << i << "]\n";
        }
        if (!iwrec_WriteCurve(out, curves[i])) {
            return Report(IW_ERR_GENERAL, __LINE__, "Curve record of the part not written");
        }
    }
    for (int i = 0; i < surfaces.GetSize(); ++i) {
        if (text) {
            file << "\n[Surface #" << i << "]\n";
        }
        if (!iwrec_WriteSurface(out, surfaces[i])) {
            return Report(IW_ERR_GENERAL, __LINE__, "Surface record of the part not written");
        }
    }
    if (text) {
        file << "\n// Boolean Trees\n";
    }
    for (long value : booleanTrees) {
        if (text) {
            const char* word = TreeWord(value);
            file << value;
            if (word != nullptr) {
                file << word << '\n';
            } else {
                file << "   // Brep #" << value << '\n';
            }
        } else {
            out.I32(static_cast<int32_t>(value));
        }
    }
    if (text) {
        file << "\n\n";
    }
    for (int i = 0; i < breps.GetSize(); ++i) {
        if (text) {
            file << "\n\n[Brep #" << i << "]" << std::string(76, '#') << '\n';
        }
        IwContext scratch;
        IwBrepData data(scratch, 1);
        IwStatus status = data.FromBrep(*breps[i], &attributes.table);
        if (status == IW_SUCCESS) {
            status = data.WriteToStream(file, type, IW_FILE_VERSION_PART, &attributes.table);
        }
        if (status != IW_SUCCESS) {
            return status;
        }
    }
    if (text) {
        file << std::string(76, '#') << '\n'
             << attributes.table.GetSize() << " // Total number of attributes\n";
    } else {
        out.U32(static_cast<uint32_t>(attributes.table.GetSize()));
    }
    for (int i = 0; i < attributes.table.GetSize(); ++i) {
        if (text) {
            file << "\nAttribute #" << i << '\n';
        }
        if (!WriteAttribute(out, *attributes.table[i])) {
            return Report(IW_ERR_GENERAL, __LINE__, "Attribute record of the part not written");
        }
    }
    return IW_SUCCESS;
}

} // namespace

IwStatus IwBrepData::WritePartToFile(const char* fileName, const IwTA<IwCurve*>& curves,
                                     const IwTA<IwSurface*>& surfaces, const IwTA<long>& booleanTrees,
                                     const IwTA<IwBrep*>& breps, IwFileType type) {
    const std::string name = fileName != nullptr ? fileName : "";
    // A part that cannot be written whole leaves an earlier file of that name as it was.
    IwFileOut file(name, IwFileOut::Mode::Replace);
    if (!file.is_open()) {
        return Report(IW_ERR_FILE_OPEN, __LINE__, "Cannot open IW part file: " + name + ": " + file.why());
    }
    const IwStatus status = WritePart(file.stream(), curves, surfaces, booleanTrees, breps, type);
    if (status != IW_SUCCESS) {
        return status;
    }
    return file.Close()
               ? IW_SUCCESS
               : Report(IW_ERR_GENERAL, __LINE__, "IW part file write failed: " + name + ": " + file.why());
}

IwStatus IwBrepData::ReadPartFromFile(IwContext& context, const char* fileName, IwTA<IwCurve*>& curves,
                                      IwTA<IwSurface*>& surfaces, IwTA<long>& booleanTrees,
                                      IwTA<IwBrep*>& breps, IwFileType type) {
    IwFileIn file(fileName != nullptr ? fileName : "");
    if (!file.is_open()) {
        return Report(IW_ERR_FILE_OPEN, __LINE__,
                      std::string("Cannot open IW part file: ") + (fileName != nullptr ? fileName : "") +
                          ": " + file.why());
    }
    TableGuard attributes;
    IwStreamIn in(context, file.stream(), {type, 30, &attributes.table});
    PartContents part;
    if (!ReadPart(in, part)) {
        IwStatus status = in.status() == IW_SUCCESS ? IW_ERR_GENERAL : in.status();
        return Report(status, __LINE__, std::string("Cannot read IW part file: ") + fileName);
    }
    curves.Append(part.curves);
    surfaces.Append(part.surfaces);
    booleanTrees.Append(part.trees);
    breps.Append(part.breps);
    part.curves.RemoveAll();
    part.surfaces.RemoveAll();
    part.breps.RemoveAll();
    std::string summary = "\n\n" + std::string(72, '*') + " Read Part From File - " + fileName + " \n\n";
    iwgfx_DebugPrint(summary.c_str());
    return IW_SUCCESS;
}
