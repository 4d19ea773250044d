#pragma once
// The demo installation: a folder that holds everything the operator program and the two simulators
// need to run the line on one machine.
//
//   cad/<style>.igs, cad/<style>.raw   the body styles as IGES trimmed surfaces and RAW meshes
//   demo.psr                            the certified repair document
//   config/Varnolux/Varnolux.ini        the installation's settings (XDG_CONFIG_HOME=<folder>/config):
//                                       addresses, mask tolerances, the certification password hash
//   home/                               the start-up folder (VARNOLUX_HOME): vehicle database, logs, reports
//   com-classes.ini                     the class registry (VARNOLUX_COM_REGISTRY), filled by regsvr
//   sensor0.pgm                         the image the document's masks are drawn on (body style 1)
//   sensor0-style<N>.pgm                the image the inspection-system simulator serves for a vehicle
//                                       of body style N
//   defect-area.pgm                     where its defects may lie: on every body style
//   demo.env                            ports and vehicles for the simulators (shell variables)

#include <filesystem>
#include <ostream>
#include <string>

namespace demo {

struct DemoLayout {
    std::filesystem::path folder;

    std::filesystem::path Document() const { return folder / "demo.psr"; }
    std::filesystem::path CadFolder() const { return folder / "cad"; }
    std::filesystem::path ConfigHome() const { return folder / "config"; }
    std::filesystem::path SettingsFile() const { return ConfigHome() / "Varnolux" / "Varnolux.ini"; }
    std::filesystem::path StartupFolder() const { return folder / "home"; }
    std::filesystem::path Database() const { return StartupFolder() / "DefectiveVehicles.sqlite"; }
    std::filesystem::path ClassRegistry() const { return folder / "com-classes.ini"; }
    std::filesystem::path SensorImage() const { return folder / "sensor0.pgm"; }
    std::filesystem::path StyleSensorImage(int styleNumber) const {
        return folder / ("sensor0-style" + std::to_string(styleNumber) + ".pgm");
    }
    std::filesystem::path DefectArea() const { return folder / "defect-area.pgm"; }
    std::filesystem::path Environment() const { return folder / "demo.env"; }
};

// The sensor image's size in pixels and the calibration's scale (pixels per millimetre).
inline constexpr int kImageWidth = 1024;
inline constexpr int kImageHeight = 400;
inline constexpr double kPixelsPerMillimetre = 0.2;
// Largest distance of a mesh triangle from the body's surfaces, millimetres.
inline constexpr double kMeshDeflection = 0.3;
// Vehicles the PLC simulator is given; the line takes them in turn.
inline constexpr int kDemoVehicles = 500;

// The default folder: $XDG_DATA_HOME/varnolux/demo, else ~/.local/share/varnolux/demo.
std::filesystem::path DefaultDemoFolder();

// True when the folder holds a finished demo installation (its environment file is written last).
bool DemoComplete(const DemoLayout& layout);

// Makes the demo installation in an empty or absent folder; progress goes to log. Returns the
// certification password, which is stored nowhere. Throws std::runtime_error on failure.
std::string MakeDemo(const DemoLayout& layout, std::ostream& log);

} // namespace demo
