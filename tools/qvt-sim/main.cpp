// qvt-sim: the simulated inspection system as a program.
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <getopt.h>
#include <map>
#include <memory>
#include <stdexcept>
#include <string>
#include <thread>

#include "qvtsim/DemoCycle.h"
#include "qvtsim/PgmFile.h"
#include "qvtsim/QvtSimulator.h"

namespace {

volatile std::sig_atomic_t g_stop = 0;

void OnSignal(int) {
    g_stop = 1;
}

void Usage(std::FILE* out) {
    std::fputs(
        "usage: qvt-sim [options]\n"
        "  --port N              TCP port (default 70; 0 picks a free one)\n"
        "  --bind ADDRESS        IPv4 address to listen on (default 127.0.0.1)\n"
        "  --arms K              armed after K arm requests (default 1)\n"
        "  --dpi X,Y             resolution reported in the status (default 100,100)\n"
        "  --image COLSxROWS     size of the whole image (default 64x48)\n"
        "  --image-file FILE     the whole image from an 8-bit binary PGM file (sets its size)\n"
        "  --bytes-per-pixel B   1 (8 bits) or 2 (12 bits) for the whole image (default 1)\n"
        "  --demo                scan on its own once armed, with generated defects\n"
        "  --scans N             demo: end after N scans, once the client has closed (default: run on)\n"
        "  --scan-ms MS          demo: scan duration (default 2000)\n"
        "  --start-ms MS         demo: time from armed to scan start (default 500)\n"
        "  --defects MIN,MAX     demo: defects per scan (default 5,40)\n"
        "  --seed N              demo: random seed (default 1)\n"
        "  --defect-area FILE    demo: defects only on nonzero pixels of this PGM (the image's size)\n"
        "  --vehicle CID:STYLE:PAINT  demo: the vehicles as the PLC serves them, in turn (repeatable)\n"
        "  --style-image STYLE=FILE   demo: a scan of a vehicle of that body style shows this PGM\n"
        "                        (the image's size; repeatable)\n"
        "  --delay-ms MS         fault: delay every reply\n"
        "  --drop-after N        fault: drop the connection at request N\n"
        "  --overlong-after N    fault: answer request N with an over-long line\n"
        "  --split-writes B      fault: write replies in pieces of B bytes\n"
        "  --merge-notifications fault: send scan lines together with the next reply\n",
        out);
}

bool ParsePair(const char* text, char separator, unsigned long& a, unsigned long& b) {
    char* end = nullptr;
    a = std::strtoul(text, &end, 10);
    if (end == text || *end != separator) {
        return false;
    }
    const char* second = end + 1;
    b = std::strtoul(second, &end, 10);
    return end != second && *end == '\0';
}

bool ParseNumber(const char* text, unsigned long& value) {
    char* end = nullptr;
    value = std::strtoul(text, &end, 10);
    return end != text && *end == '\0';
}

// The body style of CID:STYLE:PAINT, as plc-sim takes a vehicle.
bool ParseVehicleStyle(const char* text, unsigned long& style) {
    const char* first = std::strchr(text, ':');
    const char* second = first != nullptr ? std::strchr(first + 1, ':') : nullptr;
    return first != nullptr && second != nullptr && first != text &&
           ParseNumber(std::string(first + 1, second).c_str(), style) && style <= 32767;
}

} // namespace

int main(int argc, char** argv) {
    qvtsim::Simulator::Options options;
    options.port = 70;
    qvtsim::DemoOptions demo;
    qvtsim::Faults faults;
    qvtsim::StatusValues status;
    bool demoMode = false;
    unsigned long arms = 1, cols = 64, rows = 48, bytesPerPix = 1;
    std::string imageFile, areaFile;
    std::map<int, std::string> styleImageFiles;

    enum {
        kPort = 1,
        kBind,
        kArms,
        kDpi,
        kImage,
        kImageFile,
        kBytes,
        kDemo,
        kScans,
        kScanMs,
        kStartMs,
        kDefects,
        kSeed,
        kDefectArea,
        kVehicle,
        kStyleImage,
        kDelay,
        kDrop,
        kOverlong,
        kSplit,
        kMerge,
        kHelp
    };
    const option longOptions[] = {
        {"port", required_argument, nullptr, kPort},
        {"bind", required_argument, nullptr, kBind},
        {"arms", required_argument, nullptr, kArms},
        {"dpi", required_argument, nullptr, kDpi},
        {"image", required_argument, nullptr, kImage},
        {"image-file", required_argument, nullptr, kImageFile},
        {"bytes-per-pixel", required_argument, nullptr, kBytes},
        {"demo", no_argument, nullptr, kDemo},
        {"scans", required_argument, nullptr, kScans},
        {"scan-ms", required_argument, nullptr, kScanMs},
        {"start-ms", required_argument, nullptr, kStartMs},
        {"defects", required_argument, nullptr, kDefects},
        {"seed", required_argument, nullptr, kSeed},
        {"defect-area", required_argument, nullptr, kDefectArea},
        {"vehicle", required_argument, nullptr, kVehicle},
        {"style-image", required_argument, nullptr, kStyleImage},
        {"delay-ms", required_argument, nullptr, kDelay},
        {"drop-after", required_argument, nullptr, kDrop},
        {"overlong-after", required_argument, nullptr, kOverlong},
        {"split-writes", required_argument, nullptr, kSplit},
        {"merge-notifications", no_argument, nullptr, kMerge},
        {"help", no_argument, nullptr, kHelp},
        {nullptr, 0, nullptr, 0},
    };
    int c;
    while ((c = getopt_long(argc, argv, "", longOptions, nullptr)) != -1) {
        unsigned long a = 0, b = 0;
        bool ok = true;
        switch (c) {
        case kPort:
            ok = ParseNumber(optarg, a) && a <= 65535;
            options.port = static_cast<uint16_t>(a);
            break;
        case kBind:
            options.bindAddress = optarg;
            break;
        case kArms:
            ok = ParseNumber(optarg, arms);
            break;
        case kDpi:
            ok = ParsePair(optarg, ',', a, b) && a > 0 && b > 0;
            status.dpiX = static_cast<float>(a);
            status.dpiY = static_cast<float>(b);
            break;
        case kImage:
            ok = ParsePair(optarg, 'x', cols, rows) && cols > 0 && rows > 0 && cols <= 16384 && rows <= 16384;
            break;
        case kImageFile:
            imageFile = optarg;
            break;
        case kDefectArea:
            areaFile = optarg;
            break;
        case kVehicle:
            ok = ParseVehicleStyle(optarg, a);
            demo.vehicleStyles.push_back(static_cast<int>(a));
            break;
        case kStyleImage: {
            const char* equals = std::strchr(optarg, '=');
            ok = equals != nullptr && equals[1] != '\0' &&
                 ParseNumber(std::string(optarg, static_cast<size_t>(equals - optarg)).c_str(), a) &&
                 a <= 32767;
            if (ok) {
                styleImageFiles[static_cast<int>(a)] = equals + 1;
            }
            break;
        }
        case kBytes:
            ok = ParseNumber(optarg, bytesPerPix) && (bytesPerPix == 1 || bytesPerPix == 2);
            break;
        case kDemo:
            demoMode = true;
            break;
        case kScans:
            ok = ParseNumber(optarg, a);
            demo.scans = static_cast<unsigned>(a);
            break;
        case kScanMs:
            ok = ParseNumber(optarg, a);
            demo.scanDuration = std::chrono::milliseconds(a);
            break;
        case kStartMs:
            ok = ParseNumber(optarg, a);
            demo.armedToStart = std::chrono::milliseconds(a);
            break;
        case kDefects:
            ok = ParsePair(optarg, ',', a, b) && a <= b && b <= 10000;
            demo.minDefects = static_cast<unsigned>(a);
            demo.maxDefects = static_cast<unsigned>(b);
            break;
        case kSeed:
            ok = ParseNumber(optarg, a);
            demo.seed = static_cast<uint32_t>(a);
            break;
        case kDelay:
            ok = ParseNumber(optarg, a);
            faults.replyDelay = std::chrono::milliseconds(a);
            break;
        case kDrop:
            ok = ParseNumber(optarg, a);
            faults.dropAfterRequests = static_cast<unsigned>(a);
            break;
        case kOverlong:
            ok = ParseNumber(optarg, a);
            faults.overlongAfterRequests = static_cast<unsigned>(a);
            break;
        case kSplit:
            ok = ParseNumber(optarg, a);
            faults.splitChunk = a;
            break;
        case kMerge:
            faults.mergeNotifications = true;
            break;
        case kHelp:
            Usage(stdout);
            return 0;
        default:
            ok = false;
        }
        if (!ok) {
            Usage(stderr);
            return 2;
        }
    }
    if (optind != argc) {
        Usage(stderr);
        return 2;
    }

    std::unique_ptr<qvtsim::Simulator> simulator;
    try {
        if (!imageFile.empty()) {
            demo.baseImage = qvtsim::ReadPgm(imageFile);
            cols = demo.baseImage.cols;
            rows = demo.baseImage.rows;
            bytesPerPix = 1;
        }
        for (const auto& [style, file] : styleImageFiles) {
            qvtsim::Image image = qvtsim::ReadPgm(file);
            if (image.cols != cols || image.rows != rows || bytesPerPix != 1) {
                throw std::runtime_error(file +
                                         ": the body style's image is not of the image's size and depth");
            }
            demo.styleImages[style] = std::move(image);
        }
        if (!areaFile.empty()) {
            demo.defectArea = qvtsim::ReadPgm(areaFile);
            if (demo.defectArea.cols != cols || demo.defectArea.rows != rows) {
                throw std::runtime_error(areaFile + ": the defect area is not of the image's size");
            }
        }
        simulator = std::make_unique<qvtsim::Simulator>(options);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "qvt-sim: %s\n", e.what());
        return 1;
    }
    simulator->SetArmsToArm(static_cast<int>(arms));
    simulator->SetStatus(status);
    simulator->SetFaults(faults);
    simulator->SetImage(demo.baseImage.pixels.empty()
                            ? qvtsim::PatternImage(static_cast<uint32_t>(cols), static_cast<uint32_t>(rows),
                                                   static_cast<uint32_t>(bytesPerPix))
                            : demo.baseImage);
    demo.imageCols = static_cast<uint32_t>(cols);
    demo.imageRows = static_cast<uint32_t>(rows);

    std::signal(SIGINT, OnSignal);
    std::signal(SIGTERM, OnSignal);
    std::printf("qvt-sim listening on %s:%u\n", options.bindAddress.c_str(), simulator->Port());
    std::fflush(stdout);

    std::unique_ptr<qvtsim::DemoCycle> cycle;
    if (demoMode) {
        cycle = std::make_unique<qvtsim::DemoCycle>(*simulator, demo);
    }
    while (!g_stop && !(cycle && cycle->Finished())) {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    if (cycle) {
        std::printf("qvt-sim: %u scans completed\n", cycle->ScansCompleted());
        std::fflush(stdout);
    }
    // The client may still be fetching the last scan's data.
    while (!g_stop && simulator->Connected()) {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return 0;
}
