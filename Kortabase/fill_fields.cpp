#include "kortabase/vehicle_database.h"

#include "ado/ado_error.h"
#include "ado/recordset.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>

namespace kortabase {
namespace {

constexpr int32_t kErrFileAccess = 75;

[[noreturn]] void ThrowFileError(const std::string& what, const std::string& path) {
    throw ado::Error(kErrFileAccess, what + " \"" + path + "\": " + std::strerror(errno));
}

std::string TrimBlanks(const std::string& s) {
    size_t b = s.find_first_not_of(' ');
    if (b == std::string::npos)
        return {};
    return s.substr(b, s.find_last_not_of(' ') - b + 1);
}

} // namespace

void VehicleDatabase::FillFields(ado::Recordset& rs) {
    if (rs.Bof() && rs.Eof())
        return;
    if (!TrimBlanks(rs.Field("ImagePath").AsText()).empty())
        return;
    const std::string target = pictureFolder_ + "/TempPic.jpg";
    if (std::remove(target.c_str()) != 0 && errno != ENOENT)
        ThrowFileError("Cannot delete", target);
    std::unique_ptr<FILE, int (*)(FILE*)> file(std::fopen(target.c_str(), "wb"), &std::fclose);
    if (!file)
        ThrowFileError("Cannot write", target);
    const int64_t size = rs.ActualSize("ImageBLOB");
    for (int64_t offset = 0; offset < size; offset += 100) {
        ado::Value::Bytes piece = rs.GetChunk("ImageBLOB", 100);
        if (!piece.empty() && std::fwrite(piece.data(), 1, piece.size(), file.get()) != piece.size())
            ThrowFileError("Cannot write", target);
    }
    if (std::fclose(file.release()) != 0)
        ThrowFileError("Cannot write", target);
}

} // namespace kortabase
