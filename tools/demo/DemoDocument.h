#pragma once
// The demo's repair document, made with the document's own commands: one body style per IGES file
// (its RAW mesh beside it), the calibration, the sensor image rendered through it, boundary lines
// and repair masks, a fiducial, certification with the installation's password, and the .psr.

#include "demo/DemoInstallation.h"

#include <filesystem>
#include <ostream>
#include <string>
#include <vector>

namespace demo {

// Needs the installation's settings and start-up folder installed. Writes the document, the image
// the simulator serves and the defect area. Throws std::runtime_error on failure.
void BuildDemoDocument(const DemoLayout& layout, const std::vector<std::filesystem::path>& igesFiles,
                       const std::string& password, std::ostream& log);

} // namespace demo
