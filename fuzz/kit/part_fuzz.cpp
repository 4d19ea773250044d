// Fuzz target: IW part files (text and binary) and the binary B-rep data form. Byte 0 picks the reader;
// what a read accepts is built into topology and measured, then written and read again: the second write
// must give the same bytes as the first (what is read, written and read again is what was read).

#include "FuzzFile.h"

#include "kit/IwKit.h"
#include "kit/IwTA.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <sstream>
#include <string>

namespace {
void Quiet(char*, void*) {}

struct Part {
    IwTA<IwCurve*> curves;
    IwTA<IwSurface*> surfaces;
    IwTA<long> trees;
    IwTA<IwBrep*> breps;
    ~Part() {
        DeleteAll(breps);
        DeleteAll(surfaces);
        DeleteAll(curves);
    }
};

std::string Bytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// A folder of the process's own for the files the writer makes, removed at its end. The writer replaces
// a file through a temporary beside it, which an in-memory file cannot have.
class ScratchFolder {
public:
    ScratchFolder() {
        char name[] = "/tmp/kit-part-fuzz-XXXXXX";
        if (::mkdtemp(name) == nullptr)
            std::abort();
        path_ = name;
    }
    ~ScratchFolder() {
        std::error_code ignored;
        std::filesystem::remove_all(path_, ignored);
    }
    const std::string& Path() const { return path_; }

private:
    std::string path_;
};

// The part written to a file of its own; false when the writer refuses it.
bool Write(const Part& part, IwFileType type, std::string& bytes) {
    static const ScratchFolder folder;
    const std::string path = folder.Path() + "/part";
    const IwStatus status =
        IwBrepData::WritePartToFile(path.c_str(), part.curves, part.surfaces, part.trees, part.breps, type);
    if (status == IW_SUCCESS)
        bytes = Bytes(path);
    std::remove(path.c_str());
    return status == IW_SUCCESS;
}

bool Read(IwContext& context, const std::string& path, IwFileType type, Part& part) {
    return IwBrepData::ReadPartFromFile(context, path.c_str(), part.curves, part.surfaces, part.trees,
                                        part.breps, type) == IW_SUCCESS;
}

void PartRoundTrip(const uint8_t* data, size_t length, IwFileType type) {
    IwContext context;
    const fuzzing::MemoryFile file(data, length);
    Part part;
    if (!Read(context, file.Path(), type, part))
        return;
    for (IwBrep* brep : part.breps) {
        IwExtent3d box;
        brep->CalculateBoundingBox(box);
    }
    std::string first;
    if (!Write(part, type, first))
        return; // refused with its status
    const fuzzing::MemoryFile written(reinterpret_cast<const uint8_t*>(first.data()), first.size());
    Part again;
    std::string second;
    if (!Read(context, written.Path(), type, again) || !Write(again, type, second) || second != first)
        std::abort();
}

std::string WriteBrepData(const IwBrepData& data) {
    std::ostringstream out(std::ios::binary);
    if (data.WriteToStream(out, IwFileType_Binary) != IW_SUCCESS)
        std::abort(); // what was read and built is written
    return out.str();
}

void BrepDataRoundTrip(const uint8_t* data, size_t length) {
    IwContext context;
    std::istringstream in(std::string(reinterpret_cast<const char*>(data), length), std::ios::binary);
    IwBrepData* read = nullptr;
    if (IwBrepData::ReadFromStream(context, in, read, IwFileType_Binary) != IW_SUCCESS)
        return;
    const std::unique_ptr<IwBrepData> owned(read);
    IwBrep brep(context);
    if (brep.MakeTopologyFromData(*owned) != IW_SUCCESS)
        return;
    IwExtent3d box;
    brep.CalculateBoundingBox(box);
    const std::string first = WriteBrepData(*owned);
    std::istringstream back(first, std::ios::binary);
    IwBrepData* again = nullptr;
    if (IwBrepData::ReadFromStream(context, back, again, IwFileType_Binary) != IW_SUCCESS)
        std::abort();
    const std::unique_ptr<IwBrepData> ownedAgain(again);
    if (WriteBrepData(*ownedAgain) != first)
        std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* bytes, size_t size) {
    if (size < 1)
        return 0;
    iwgfx_SetDebugPrintCallBack(&Quiet, nullptr);
    switch (bytes[0] % 3) {
    case 0:
        PartRoundTrip(bytes + 1, size - 1, IwFileType_Text);
        break;
    case 1:
        PartRoundTrip(bytes + 1, size - 1, IwFileType_Binary);
        break;
    default:
        BrepDataRoundTrip(bytes + 1, size - 1);
        break;
    }
    return 0;
}
