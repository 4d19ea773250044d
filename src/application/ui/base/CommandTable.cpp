#include "ui/base/CommandTable.h"

#include "ui/base/CommandIds.h"

#include <map>
#include <mutex>

namespace ui::base {
namespace {

std::map<int, CommandInfo> StandardCommands() {
    using namespace cmd;
    const CommandInfo table[] = {
        {kFileNew, "&New\tCtrl+N", "Create a new document", "New", ":/icons/file-new.svg"},
        {kFileOpen, "&Open...\tCtrl+O", "Open an existing document", "Open", ":/icons/file-open.svg"},
        {kFileClose, "&Close", "Close the active document", "Close", {}},
        {kFileSave, "&Save\tCtrl+S", "Save the active document", "Save", ":/icons/file-save.svg"},
        {kFileSaveAs, "Save &As...", "Save the active document with a new name", "Save As", {}},
        {kFilePrintSetup, "P&rint Setup...", "Change the printer and printing options", "Print Setup", {}},
        {kFilePrint, "&Print...", "Print the active document", "Print", ":/icons/file-print.svg"},
        {kAppExit, "E&xit", "Quit the application; prompts to save documents", "Exit", {}},
        {kViewToolbar, "&Toolbar", "Show or hide the toolbar", "Toggle ToolBar", {}},
        {kViewStatusBar, "&Status Bar", "Show or hide the status bar", "Toggle StatusBar", {}},
        {kWindowCascade, "&Cascade", "Arrange windows so they overlap", "Cascade Windows", {}},
        {kWindowTile, "&Tile", "Arrange windows as non-overlapping tiles", "Tile Windows", {}},
        {kWindowArrange, "&Arrange Icons", "Arrange icons at the bottom of the window", "Arrange Icons", {}},
        {kHelpFinder, "&Help Topics", "List Help topics", "Help Topics", {}},
        {kAppAbout,
         "&About Varnolux...",
         "Display program information, version number and copyright",
         "About",
         {}},
        {kViewFull, "View Full", "Fill the active view with data by auto zooming and auto panning",
         "View Full", ":/icons/view-full.svg"},
        {kViewFullAlso, "View Full", "Show the image at full size", {}, {}},
        {kFasterZooming, "Faster Zooming Mode", "Zoom without redrawing unchanged sizes", {}, {}},
        {kZoomIn, "Zoom In", "Zoom in", "Zoom In", ":/icons/zoom-in.svg"},
        {kZoomOut, "Zoom Out", "Zoom out", "Zoom Out", ":/icons/zoom-out.svg"},
        {kSplit, "Split", "Split the active window into panes", "Split", {}},
        {kOpenCadWindow, "Open CAD Window", "Open a CAD window on the active document", "Open CAD Window",
         ":/icons/open-cad.svg"},
        {kOpenBitmapWindow, "Open Bitmap Window", "Open a sensor bitmap window on the active document",
         "Open Bitmap Window", ":/icons/open-bitmap.svg"},
        {kNewBitmapWindow, "New Bitmap Window", "Open another sensor bitmap window", "New Bitmap Window", {}},
        {kOpenMaskView, "Open Mask View", "Open the mask view on the active document", "Open Mask View",
         ":/icons/open-mask.svg"},
        {kOpenLogView, "Open Log View", "Open the log of the active document", "Open Log View",
         ":/icons/open-log.svg"},
        {kNewVrmlView, "New VRML View", "Open the VRML model view", "New VRML View", {}},
        {kToggleCadData, "Toggle CAD data", "Show or hide the CAD data", "Toggle CAD data",
         ":/icons/toggle-cad.svg"},
        {kSelectDefectsMode, "Select Defects Mode", "Pick points on the body and select defects",
         "Select Defects Mode", ":/icons/select-defects.svg"},
        {kMeasureMode, "Measure Mode", "Measure distances on the body", "Measure Mode",
         ":/icons/measure.svg"},
        {kRegionOfInterestMode,
         "Region Of Interest Mode",
         "Draw a region of interest on the sensor image",
         {},
         ":/icons/region.svg"},
        {kCalibrationCertification, "Calibration Certification Tool", "Certify the calibration",
         "Calibration Certification Tool", ":/icons/certify.svg"},
        {kConnectAutoProcess, "Connect and auto process",
         "Connect to the inspection system and process every scan", "Connect and auto process",
         ":/icons/connect.svg"},
        {kGetImageAfterNextScan, "Get Calibration Test Image For  Next Scan Once",
         "Fetch a sensor image after the next processed scan",
         "Get Calibration Test Image For  Next Scan Once", ":/icons/test-image.svg"},
        {kSetupAndTest, "&Setup And Test", "Set up and test the line connections", "Setup And Test", {}},
        {kReadIgsDataFile,
         "Read &IGS Data File",
         "Read the body's CAD data from an IGES file",
         "Read IGS Data File",
         {}},
        {kReadPcDataFile,
         "Read PC Data File",
         "Read the body's mesh from a PC data file",
         "Read PC Data File",
         {}},
        {kReadDatFile, "Read D&AT File", "Read sensor images from a DAT file", "Read DAT File", {}},
        {kReadBmpFile, "&Read BMP File", "Read the sensor image from a BMP file", "Read BMP File", {}},
        {kWriteBmpFile, "&Write BMP File", "Write the sensor image to a BMP file", "Write BMP File", {}},
        {kNewEmptyBodyStyle, "&New Empty Body Style", "Add an empty body style", "New Empty Body Style", {}},
        {kDeleteCurrentStyle,
         "De&lete Current Style",
         "Delete the current body style",
         "Delete Current Style",
         {}},
        {kReportTool, "R&eport Tool", "Write shift reports and edit the name lists", "Report Tool", {}},
        {kDatabaseTools,
         "&Database Tools",
         "Look up, step through and delete stored vehicles",
         "Database Tools",
         {}},
    };
    std::map<int, CommandInfo> out;
    for (const CommandInfo& info : table)
        out[info.id] = info;
    for (int id = kFileMruFirst; id <= kFileMruLast; ++id)
        out[id] = {id, "Recent File", "Open this document", {}, {}};
    return out;
}

std::mutex tableMutex;
std::map<int, CommandInfo>& Table() {
    static std::map<int, CommandInfo> table = StandardCommands();
    return table;
}

} // namespace

void RegisterCommands(std::initializer_list<CommandInfo> commands) {
    std::lock_guard lock(tableMutex);
    for (const CommandInfo& info : commands)
        Table()[info.id] = info;
}

std::optional<CommandInfo> FindCommand(int id) {
    std::lock_guard lock(tableMutex);
    const auto it = Table().find(id);
    if (it == Table().end())
        return std::nullopt;
    return it->second;
}

} // namespace ui::base
