#include "qvtsim/DemoCycle.h"

#include <algorithm>

namespace qvtsim {

std::vector<RawDefect> GenerateDefects(std::mt19937& random, unsigned count, uint32_t cols, uint32_t rows) {
    std::vector<RawDefect> defects;
    if (cols < 8 || rows < 8) {
        return defects;
    }
    std::uniform_int_distribution<int32_t> x(2, static_cast<int32_t>(cols) - 6);
    std::uniform_int_distribution<int32_t> y(2, static_cast<int32_t>(rows) - 6);
    std::uniform_int_distribution<int32_t> extent(1, 4);
    for (unsigned i = 0; i < count; ++i) {
        RawDefect d;
        d.x = x(random);
        d.y = y(random);
        d.xExtent = extent(random);
        d.yExtent = extent(random);
        d.area = d.xExtent * d.yExtent;
        defects.push_back(d);
    }
    return defects;
}

namespace {

bool InsideArea(const RawDefect& d, const Image& area) {
    for (int32_t dy = 0; dy < d.yExtent; ++dy) {
        for (int32_t dx = 0; dx < d.xExtent; ++dx) {
            const int64_t px = int64_t{d.x} + dx;
            const int64_t py = int64_t{d.y} + dy;
            if (px < 0 || py < 0 || px >= area.cols || py >= area.rows ||
                area.pixels[static_cast<size_t>(py) * area.cols + static_cast<size_t>(px)] == 0) {
                return false;
            }
        }
    }
    return true;
}

} // namespace

std::vector<RawDefect> GenerateDefects(std::mt19937& random, unsigned count, const Image& area) {
    std::vector<RawDefect> defects;
    // A bounded number of draws: an area with little room gives fewer defects, never a hang.
    for (unsigned draws = 0; defects.size() < count && draws < count * 1000u; ++draws) {
        std::vector<RawDefect> one = GenerateDefects(random, 1, area.cols, area.rows);
        if (!one.empty() && InsideArea(one.front(), area)) {
            defects.push_back(one.front());
        }
    }
    return defects;
}

Image DefectImage(const std::vector<RawDefect>& defects, uint32_t cols, uint32_t rows) {
    return DefectImage(defects, PatternImage(cols, rows, 1));
}

Image DefectImage(const std::vector<RawDefect>& defects, Image base) {
    Image image = std::move(base);
    const uint32_t cols = image.cols;
    const uint32_t rows = image.rows;
    for (const RawDefect& d : defects) {
        for (int32_t dy = 0; dy < d.yExtent; ++dy) {
            for (int32_t dx = 0; dx < d.xExtent; ++dx) {
                int64_t px = int64_t{d.x} + dx;
                int64_t py = int64_t{d.y} + dy;
                if (px >= 0 && py >= 0 && px < cols && py < rows) {
                    image.pixels[static_cast<size_t>(py) * cols + static_cast<size_t>(px)] = 0;
                }
            }
        }
    }
    return image;
}

DemoCycle::DemoCycle(Simulator& simulator, const DemoOptions& options)
    : simulator_(simulator), options_(options), thread_(&DemoCycle::Run, this) {}

DemoCycle::~DemoCycle() {
    stop_ = true;
    thread_.join();
}

bool DemoCycle::Wait(std::chrono::milliseconds duration) {
    auto until = std::chrono::steady_clock::now() + duration;
    while (!stop_) {
        auto now = std::chrono::steady_clock::now();
        if (now >= until) {
            return true;
        }
        std::this_thread::sleep_for(
            std::min<std::chrono::steady_clock::duration>(until - now, std::chrono::milliseconds(10)));
    }
    return false;
}

const Image& DemoCycle::ScanBase(unsigned scan) const {
    if (options_.vehicleStyles.empty()) {
        return options_.baseImage;
    }
    const int style = options_.vehicleStyles[scan % options_.vehicleStyles.size()];
    const auto it = options_.styleImages.find(style);
    return it != options_.styleImages.end() ? it->second : options_.baseImage;
}

void DemoCycle::Run() {
    std::mt19937 random(options_.seed);
    const unsigned low = std::min(options_.minDefects, options_.maxDefects);
    std::uniform_int_distribution<unsigned> defectCount(low,
                                                        std::max(options_.minDefects, options_.maxDefects));
    while (!stop_ && (options_.scans == 0 || scans_ < options_.scans)) {
        if (!simulator_.Armed()) {
            Wait(std::chrono::milliseconds(20));
            continue;
        }
        if (!Wait(options_.armedToStart)) {
            break;
        }
        const unsigned count = defectCount(random);
        std::vector<RawDefect> defects =
            options_.defectArea.pixels.empty()
                ? GenerateDefects(random, count, options_.imageCols, options_.imageRows)
                : GenerateDefects(random, count, options_.defectArea);
        const Image& base = ScanBase(scans_);
        simulator_.SetImage(base.pixels.empty() ? DefectImage(defects, options_.imageCols, options_.imageRows)
                                                : DefectImage(defects, base));
        simulator_.SetDefects(std::move(defects));
        StatusValues status = simulator_.Status();
        ++status.runNumber;
        simulator_.SetStatus(status);
        simulator_.SetScanning(true);
        simulator_.SendStarting();
        bool completed = Wait(options_.scanDuration);
        simulator_.SetScanning(false);
        simulator_.Disarm();
        if (!completed) {
            break;
        }
        simulator_.SendStopping();
        ++scans_;
    }
    finished_ = true;
}

} // namespace qvtsim
