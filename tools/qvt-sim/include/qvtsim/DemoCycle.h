// Scripted scans for demonstrations and line-cycle runs: once the client has armed the simulator, a scan
// starts ("QVTStarting"), runs, and ends ("QVTStopping") with generated defects and a matching image,
// the image of the scanned vehicle's body style where one is given.
#ifndef QVTSIM_DEMOCYCLE_H
#define QVTSIM_DEMOCYCLE_H

#include <atomic>
#include <chrono>
#include <cstdint>
#include <map>
#include <random>
#include <thread>
#include <vector>

#include "qvtsim/QvtSimulator.h"

namespace qvtsim {

struct DemoOptions {
    std::chrono::milliseconds armedToStart{500}; // from armed to scan start
    std::chrono::milliseconds scanDuration{2000};
    unsigned minDefects = 5;
    unsigned maxDefects = 40;
    uint32_t imageCols = 640;
    uint32_t imageRows = 480;
    uint32_t seed = 1;
    unsigned scans = 0; // 0: until stopped
    Image baseImage;    // the scan image under the defect spots; empty: a pattern image
    Image defectArea;   // defects lie only where all their pixels are nonzero here; empty: anywhere
    // The body style of each vehicle, in the order the line's PLC serves them (again from the first
    // once they have run out): scan k shows the style of vehicle k. Empty: every scan shows baseImage.
    std::vector<int> vehicleStyles;
    std::map<int, Image> styleImages; // the scan image of a body style; a style without one: baseImage
};

// Defects spread over an image of cols x rows pixels, deterministic for a seed.
std::vector<RawDefect> GenerateDefects(std::mt19937& random, unsigned count, uint32_t cols, uint32_t rows);
// The same inside an area of that size (nonzero pixels): a defect covers only area pixels. Fewer
// than count when the area leaves too little room.
std::vector<RawDefect> GenerateDefects(std::mt19937& random, unsigned count, const Image& area);
// A pattern image with a dark spot at every defect.
Image DefectImage(const std::vector<RawDefect>& defects, uint32_t cols, uint32_t rows);
// The base image with a dark spot at every defect.
Image DefectImage(const std::vector<RawDefect>& defects, Image base);

class DemoCycle {
public:
    DemoCycle(Simulator& simulator, const DemoOptions& options);
    ~DemoCycle(); // stops the cycle
    DemoCycle(const DemoCycle&) = delete;
    DemoCycle& operator=(const DemoCycle&) = delete;

    unsigned ScansCompleted() const { return scans_.load(); }
    bool Finished() const { return finished_.load(); }

private:
    void Run();
    bool Wait(std::chrono::milliseconds duration);
    // The image under the defect spots of scan number scan (from 0); empty: a pattern image.
    const Image& ScanBase(unsigned scan) const;

    Simulator& simulator_;
    DemoOptions options_;
    std::atomic<bool> stop_{false};
    std::atomic<bool> finished_{false};
    std::atomic<unsigned> scans_{0};
    std::thread thread_;
};

} // namespace qvtsim

#endif
