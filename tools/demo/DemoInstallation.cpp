#include "demo/DemoInstallation.h"

#include "DemoDocument.h"
#include "SensorImage.h"
#include "demo/BodyShape.h"

#include "document/CertificationPassword.h"
#include "document/ProgramSettings.h"
#include "kortabase/new_database.h"

#include "afx/IniProfileSettings.h"
#include "afx/ProfileSettings.h"
#include "afx/StartupFolder.h"

#include <sodium.h>

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <array>
#include <cstdlib>
#include <fstream>
#include <stdexcept>

namespace demo {

namespace fs = std::filesystem;

namespace {

// A free TCP port on 127.0.0.1 at this moment.
int FreeLoopbackPort() {
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    if (fd < 0)
        throw std::runtime_error("cannot open a socket to choose a port");
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    const bool ok = ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
                    ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) == 0;
    ::close(fd);
    if (!ok)
        throw std::runtime_error("cannot choose a free port on 127.0.0.1");
    return ntohs(address.sin_port);
}

// Twelve letters and digits in three groups, without look-alike characters.
std::string NewPassword() {
    if (sodium_init() < 0)
        throw std::runtime_error("libsodium cannot start");
    static constexpr char kAlphabet[] = "abcdefghjkmnpqrstuvwxyz23456789";
    std::string password;
    for (int i = 0; i < 12; ++i) {
        if (i > 0 && i % 4 == 0)
            password += '-';
        password += kAlphabet[randombytes_uniform(sizeof kAlphabet - 1)];
    }
    return password;
}

void WriteSettings(afx::ProfileSettings& settings, const std::string& password) {
    const document::AddressSetting::Octets loopback = {127, 0, 0, 1};
    document::kQvtAddressSetting.Write(loopback, settings);
    document::kPlcAddressSetting.Write(loopback, settings);
    // Tolerances in sensor pixels, for the demo's 5 mm pixels.
    document::kMaskEdgeToleranceSetting.Write(4, settings);
    document::kMaskToolToleranceSetting.Write(10, settings);
    document::kMaskToolRadiusSetting.Write(6, settings);
    const auto hash = document::HashCertificationPassword(password.c_str());
    if (!hash)
        throw std::runtime_error("cannot hash the certification password");
    settings.WriteProfileString(afx::kProfileSection, document::kCertificationPasswordEntry, *hash);
}

// The simulators' ports and the vehicles the PLC simulator serves, as shell variables.
void WriteEnvironment(const DemoLayout& layout) {
    static constexpr const char* kPaints[] = {"WA", "BK", "SM", "GM", "RD", "DB",
                                              "BM", "GR", "CH", "MR", "YL"};
    const auto& styles = DemoBodyStyles();
    const fs::path partial = layout.Environment().string() + ".part";
    {
        std::ofstream out(partial);
        out << "# The demo's simulators (written by varnolux-demo)\n";
        out << "QVT_PORT=" << FreeLoopbackPort() << '\n';
        out << "PLC_PORT=" << FreeLoopbackPort() << '\n';
        out << "IMAGE_SIZE=" << kImageWidth << 'x' << kImageHeight << '\n';
        out << "STYLE_IMAGES=\"";
        for (size_t s = 0; s < styles.size(); ++s)
            out << (s ? " " : "") << styles[s].number << '='
                << layout.StyleSensorImage(styles[s].number).filename().string();
        out << "\"\n";
        out << "PLC_VEHICLES=\"";
        for (int i = 0; i < kDemoVehicles; ++i)
            out << (i ? " " : "") << 20260001 + i << ':'
                << styles[static_cast<size_t>(i) % styles.size()].number << ':'
                << kPaints[static_cast<size_t>(i) % std::size(kPaints)];
        out << "\"\n";
        if (!out.flush())
            throw std::runtime_error("cannot write " + partial.string());
    }
    fs::rename(partial, layout.Environment());
}

// The shift report's names of the body styles and their zones, in the start-up folder.
void WriteNameLists(const DemoLayout& layout) {
    std::ofstream styles(layout.StartupFolder() / "VehicleNames.txt");
    std::ofstream zones(layout.StartupFolder() / "ZoneNames.txt");
    for (const BodyStyleShape& style : DemoBodyStyles()) {
        styles << style.number << ' ' << style.reportName << '\n';
        zones << style.number << " 1 Doors\n";
    }
    if (!styles.flush() || !zones.flush())
        throw std::runtime_error("cannot write the name lists in " + layout.StartupFolder().string());
}

} // namespace

fs::path DefaultDemoFolder() {
    if (const char* data = std::getenv("XDG_DATA_HOME"); data && *data == '/')
        return fs::path(data) / "varnolux" / "demo";
    const char* home = std::getenv("HOME");
    if (!home || !*home)
        throw std::runtime_error("neither XDG_DATA_HOME nor HOME is set");
    return fs::path(home) / ".local" / "share" / "varnolux" / "demo";
}

bool DemoComplete(const DemoLayout& layout) {
    std::error_code ec;
    return fs::is_regular_file(layout.Environment(), ec) && fs::is_regular_file(layout.Document(), ec);
}

std::string MakeDemo(const DemoLayout& layout, std::ostream& log) {
    std::error_code ec;
    if (fs::exists(layout.folder, ec) && !fs::is_empty(layout.folder, ec))
        throw std::runtime_error(layout.folder.string() +
                                 " is not empty; choose another folder or remove it");
    for (const fs::path& folder :
         {layout.CadFolder(), layout.SettingsFile().parent_path(), layout.StartupFolder()})
        fs::create_directories(folder);

    std::vector<fs::path> igesFiles;
    for (const BodyStyleShape& style : DemoBodyStyles()) {
        log << "Body style " << style.number << " (" << style.name << "): surfaces and mesh\n";
        const TopoDS_Shape body = MakeBody(style);
        const fs::path iges = layout.CadFolder() / (std::string(style.name) + ".igs");
        WriteIges(body, iges.string());
        const std::size_t triangles = WriteRawMesh(
            body, kMeshDeflection, (layout.CadFolder() / (std::string(style.name) + ".raw")).string());
        log << "  " << iges.string() << ", " << triangles << " triangles\n";
        igesFiles.push_back(iges);
    }

    const std::string password = NewPassword();
    auto settings = std::make_shared<afx::IniProfileSettings>(CString(layout.SettingsFile().c_str()));
    WriteSettings(*settings, password);
    afx::SetProfile(settings);
    afx::SetStartupFolder(CString(layout.StartupFolder().c_str()));
    kortabase::CreateDatabaseFile(layout.Database().string());
    WriteNameLists(layout);
    log << "Vehicle database " << layout.Database().string() << '\n';

    BuildDemoDocument(layout, igesFiles, password, log);
    afx::SetProfile(nullptr);

    WriteEnvironment(layout);
    return password;
}

} // namespace demo
