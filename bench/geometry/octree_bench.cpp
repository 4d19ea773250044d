// Build time and ray rate of the triangle octree on body-like meshes of about 20,000, 200,000 and
// 2,000,000 triangles, against testing every triangle and against Embree on one thread, all measured
// in the same run, repetitions interleaved. The builds run in two memory states: warm (each build gets
// the pages the build before freed, as far as the heap kept them) and fresh (the freed memory is given
// back to the system before each build, so that every size faults in what it writes); Embree's build
// alike. It first prints a digest of every ray's answer; after the benchmarks, the ratios of the medians.

#include "geometry/OctTree.h"

#include "benchsupport/BodyMesh.h"
#include "benchsupport/MemoryState.h"
#include "benchsupport/Summary.h"

#include <benchmark/benchmark.h>
#include <embree3/rtcore.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <limits>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <vector>

namespace {

constexpr int kRayCount = 100000;

constexpr int kSizes[] = {20000, 200000, 2000000};

// The mesh of a size, made once.
const std::vector<float>& Mesh(int triangles) {
    static std::map<int, std::vector<float>> meshes;
    auto it = meshes.find(triangles);
    if (it == meshes.end())
        it = meshes.emplace(triangles, bench_support::BodyMesh(triangles)).first;
    return it->second;
}

struct Ray {
    IwVector3d origin;
    IwVector3d direction;
};

// Sensor-like rays: from points around the body towards points near its surface; about one in ten
// misses the body.
const std::vector<Ray>& Rays() {
    static const std::vector<Ray> rays = [] {
        std::mt19937 random(2026);
        std::uniform_real_distribution<double> unit(-1.0, 1.0);
        std::vector<Ray> r;
        r.reserve(kRayCount);
        for (int i = 0; i < kRayCount; ++i) {
            const IwVector3d origin(unit(random) * 4000.0, unit(random) * 3000.0,
                                    1500.0 + unit(random) * 1000.0);
            const double spread = (i % 10 == 0) ? 2.5 : 0.9;
            const IwVector3d target(unit(random) * 2250.0 * spread, unit(random) * 900.0 * spread,
                                    unit(random) * 700.0 * spread);
            IwVector3d direction = target - origin;
            direction.Unitize();
            r.push_back({origin, direction});
        }
        return r;
    }();
    return rays;
}

OctTreeNode* Octree(int triangles) {
    static std::map<int, OctTreeNode*> roots;
    OctTreeNode*& root = roots[triangles];
    if (!root)
        root = OctTree::Build(Mesh(triangles));
    return root;
}

// One Embree device for the whole run, as a program would keep it: a build times only the scene.
RTCDevice EmbreeDevice() {
    static const RTCDevice device = rtcNewDevice("threads=1");
    return device;
}

struct Embree {
    RTCScene scene = nullptr;

    explicit Embree(int triangleCount) {
        const RTCDevice device = EmbreeDevice();
        const std::vector<float>& mesh = Mesh(triangleCount);
        const std::size_t triangles = mesh.size() / 9;
        scene = rtcNewScene(device);
        RTCGeometry geometry = rtcNewGeometry(device, RTC_GEOMETRY_TYPE_TRIANGLE);
        auto* vertices = static_cast<float*>(rtcSetNewGeometryBuffer(
            geometry, RTC_BUFFER_TYPE_VERTEX, 0, RTC_FORMAT_FLOAT3, 3 * sizeof(float), triangles * 3));
        auto* indices = static_cast<unsigned*>(rtcSetNewGeometryBuffer(
            geometry, RTC_BUFFER_TYPE_INDEX, 0, RTC_FORMAT_UINT3, 3 * sizeof(unsigned), triangles));
        for (std::size_t i = 0; i < mesh.size(); ++i) {
            vertices[i] = mesh[i];
        }
        for (std::size_t i = 0; i < triangles * 3; ++i) {
            indices[i] = static_cast<unsigned>(i);
        }
        rtcCommitGeometry(geometry);
        rtcAttachGeometry(scene, geometry);
        rtcReleaseGeometry(geometry);
        rtcCommitScene(scene);
    }
    Embree(const Embree&) = delete;
    Embree& operator=(const Embree&) = delete;
    ~Embree() { rtcReleaseScene(scene); }

    // Distance to the nearest hit, or infinity; the hit's geometric normal as Embree gives it.
    float Intersect(const Ray& ray, IwVector3d* normal = nullptr) const {
        RTCIntersectContext context;
        rtcInitIntersectContext(&context);
        RTCRayHit hit{};
        hit.ray.org_x = static_cast<float>(ray.origin.x);
        hit.ray.org_y = static_cast<float>(ray.origin.y);
        hit.ray.org_z = static_cast<float>(ray.origin.z);
        hit.ray.dir_x = static_cast<float>(ray.direction.x);
        hit.ray.dir_y = static_cast<float>(ray.direction.y);
        hit.ray.dir_z = static_cast<float>(ray.direction.z);
        hit.ray.tnear = 0.0f;
        hit.ray.tfar = std::numeric_limits<float>::infinity();
        hit.ray.mask = 0xFFFFFFFFu;
        hit.hit.geomID = RTC_INVALID_GEOMETRY_ID;
        rtcIntersect1(scene, &context, &hit);
        if (normal != nullptr) {
            *normal = IwVector3d(hit.hit.Ng_x, hit.hit.Ng_y, hit.hit.Ng_z);
        }
        return hit.hit.geomID == RTC_INVALID_GEOMETRY_ID ? std::numeric_limits<float>::infinity()
                                                         : hit.ray.tfar;
    }
};

const Embree& EmbreeScene(int triangles) {
    static std::map<int, std::unique_ptr<Embree>> scenes;
    std::unique_ptr<Embree>& scene = scenes[triangles];
    if (!scene)
        scene = std::make_unique<Embree>(triangles);
    return *scene;
}

int Size(const benchmark::State& state) {
    return static_cast<int>(state.range(0));
}

// Minor page faults per build, as a counter.
void CountFaults(benchmark::State& state, long faults) {
    state.counters["faults"] = static_cast<double>(faults) / static_cast<double>(state.iterations());
}

template <bench_support::Pages pages>
void OctreeBuild(benchmark::State& state) {
    const std::vector<float>& mesh = Mesh(Size(state));
    long faults = 0;
    for (auto _ : state) {
        state.PauseTiming();
        bench_support::PrepareStep(pages);
        const long before = bench_support::MinorPageFaults();
        state.ResumeTiming();
        OctTreeNode* root = OctTree::Build(mesh);
        benchmark::DoNotOptimize(root);
        state.PauseTiming();
        faults += bench_support::MinorPageFaults() - before;
        OctTree::Delete(root);
        state.ResumeTiming();
    }
    CountFaults(state, faults);
}

template <bench_support::Pages pages>
void EmbreeBuild(benchmark::State& state) {
    Mesh(Size(state));
    long faults = 0;
    for (auto _ : state) {
        state.PauseTiming();
        bench_support::PrepareStep(pages);
        const long before = bench_support::MinorPageFaults();
        state.ResumeTiming();
        auto* embree = new Embree(Size(state));
        benchmark::DoNotOptimize(embree->scene);
        state.PauseTiming();
        faults += bench_support::MinorPageFaults() - before;
        delete embree; // the release is not part of the build
        state.ResumeTiming();
    }
    CountFaults(state, faults);
}

void OctreeRays(benchmark::State& state) {
    const OctTreeNode* root = Octree(Size(state));
    const std::vector<Ray>& rays = Rays();
    std::size_t next = 0;
    std::int64_t hits = 0;
    for (auto _ : state) {
        const Ray& ray = rays[next];
        next = (next + 1) % rays.size();
        IwVector3d point, normal;
        hits += OctTree::Intersect(root, ray.origin, ray.direction, point, normal) == 1;
        benchmark::DoNotOptimize(point);
        benchmark::DoNotOptimize(normal);
    }
    state.SetItemsProcessed(state.iterations());
    state.counters["hit_fraction"] = static_cast<double>(hits) / static_cast<double>(state.iterations());
}

void EmbreeRays(benchmark::State& state) {
    const Embree& embree = EmbreeScene(Size(state));
    const std::vector<Ray>& rays = Rays();
    std::size_t next = 0;
    std::int64_t hits = 0;
    for (auto _ : state) {
        // The octree's answer: the hit point and the unit normal.
        const Ray& ray = rays[next];
        next = (next + 1) % rays.size();
        IwVector3d normal;
        const float distance = embree.Intersect(ray, &normal);
        IwVector3d point;
        if (std::isfinite(distance)) {
            ++hits;
            point = ray.origin + ray.direction * static_cast<double>(distance);
            normal.Unitize();
        }
        benchmark::DoNotOptimize(point);
        benchmark::DoNotOptimize(normal);
    }
    state.SetItemsProcessed(state.iterations());
    state.counters["hit_fraction"] = static_cast<double>(hits) / static_cast<double>(state.iterations());
}

void BruteForceRays(benchmark::State& state) {
    const std::vector<float>& mesh = Mesh(Size(state));
    const std::vector<Ray>& rays = Rays();
    std::vector<OctTriangle> triangles;
    for (std::size_t t = 0; t < mesh.size() / 9; ++t) {
        const float* f = mesh.data() + 9 * t;
        triangles.push_back({{f[0], f[1], f[2]}, {f[3], f[4], f[5]}, {f[6], f[7], f[8]}});
    }
    std::size_t next = 0;
    for (auto _ : state) {
        const Ray& ray = rays[next];
        next = (next + 1) % rays.size();
        double best = std::numeric_limits<double>::infinity();
        for (const OctTriangle& triangle : triangles) {
            double distance = 0.0;
            IwVector3d normal;
            if (RayTriangleDistance(ray.origin, ray.direction, triangle, distance, normal) ==
                    kRayTriangleHit &&
                distance < best) {
                best = distance;
            }
        }
        benchmark::DoNotOptimize(best);
    }
    state.SetItemsProcessed(state.iterations());
}

// Checks that the octree and Embree see the same body: hit or miss and distance for every ray.
void Agreement(benchmark::State& state) {
    const OctTreeNode* root = Octree(Size(state));
    const Embree& embree = EmbreeScene(Size(state));
    const std::vector<Ray>& rays = Rays();
    std::int64_t disagreements = 0;
    for (auto _ : state) {
        disagreements = 0;
        for (const Ray& ray : rays) {
            IwVector3d point, normal;
            const bool hit = OctTree::Intersect(root, ray.origin, ray.direction, point, normal) == 1;
            const float distance = embree.Intersect(ray);
            if (hit != std::isfinite(distance) ||
                (hit && std::fabs((point - ray.origin).Length() - distance) > 1e-3 * (1.0 + distance))) {
                ++disagreements;
            }
        }
    }
    state.counters["rays"] = static_cast<double>(rays.size());
    state.counters["disagreements"] = static_cast<double>(disagreements);
}

// A digest of every ray's answer (result, hit point and normal, bit for bit): a change of the octree
// that keeps it keeps every hit.
std::uint64_t HitDigest(int triangles) {
    const OctTreeNode* root = Octree(triangles);
    std::uint64_t digest = 14695981039346656037ull; // FNV-1a
    const auto mix = [&digest](const void* data, std::size_t size) {
        const auto* bytes = static_cast<const unsigned char*>(data);
        for (std::size_t i = 0; i < size; ++i) {
            digest = (digest ^ bytes[i]) * 1099511628211ull;
        }
    };
    for (const Ray& ray : Rays()) {
        IwVector3d point, normal;
        const int result = OctTree::Intersect(root, ray.origin, ray.direction, point, normal);
        mix(&result, sizeof(result));
        if (result == 1) {
            const double values[6] = {point.x, point.y, point.z, normal.x, normal.y, normal.z};
            mix(values, sizeof(values));
        }
    }
    return digest;
}

} // namespace

namespace {

// Each build's sizes; three builds a repetition.
void BuildSizes(benchmark::internal::Benchmark* b) {
    b->Arg(20000)->Arg(200000)->Arg(2000000)->Unit(benchmark::kMillisecond)->Iterations(3);
}

} // namespace

// Sizes in triangles; brute force only up to 200,000 (at 2,000,000 a ray takes tens of milliseconds).

BENCHMARK_TEMPLATE(OctreeBuild, bench_support::Pages::kWarm)->Name("OctreeBuild")->Apply(BuildSizes);
BENCHMARK_TEMPLATE(EmbreeBuild, bench_support::Pages::kWarm)->Name("EmbreeBuild")->Apply(BuildSizes);
BENCHMARK_TEMPLATE(OctreeBuild, bench_support::Pages::kFresh)
    ->Name("OctreeBuildFreshPages")
    ->Apply(BuildSizes);
BENCHMARK_TEMPLATE(EmbreeBuild, bench_support::Pages::kFresh)
    ->Name("EmbreeBuildFreshPages")
    ->Apply(BuildSizes);
BENCHMARK(OctreeRays)->Arg(20000)->Arg(200000)->Arg(2000000)->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(EmbreeRays)->Arg(20000)->Arg(200000)->Arg(2000000)->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(BruteForceRays)
    ->Arg(20000)
    ->Arg(200000)
    ->Unit(benchmark::kMicrosecond)
    ->Iterations(200)
    ->UseRealTime();
BENCHMARK(Agreement)->Arg(20000)->Arg(200000)->Arg(2000000)->Unit(benchmark::kMillisecond)->Iterations(1);

int main(int argc, char** argv) {
    std::printf("meshes: %zu, %zu and %zu triangles; %d rays; one thread\n", Mesh(kSizes[0]).size() / 9,
                Mesh(kSizes[1]).size() / 9, Mesh(kSizes[2]).size() / 9, kRayCount);
    for (const int size : kSizes) {
        std::printf("hit digest at %d triangles: %016llx\n", size,
                    static_cast<unsigned long long>(HitDigest(size)));
    }
    bench_support::SummaryReporter summary;
    if (!bench_support::Run(&argc, &argv, summary, {.repetitions = 5, .interleave = true}))
        return 1;
    std::printf("\nratios of median real times per operation (above 1: the first is slower)\n");
    for (const int size : kSizes) {
        const std::string arg = "/" + std::to_string(size);
        const std::string at = " at " + std::to_string(size) + " triangles";
        summary.PrintRatio("octree build / Embree build, fresh pages" + at, "OctreeBuildFreshPages" + arg,
                           "EmbreeBuildFreshPages" + arg, bench_support::Goal::kAtMost, 2.0);
        summary.PrintRatio("octree build / Embree build, warm pages" + at, "OctreeBuild" + arg,
                           "EmbreeBuild" + arg, bench_support::Goal::kAtMost, 2.0);
        summary.PrintRatio("octree ray / Embree ray" + at, "OctreeRays" + arg, "EmbreeRays" + arg,
                           bench_support::Goal::kAtMost, 2.5);
        summary.PrintRatio("brute-force ray / octree ray (speed-up)" + at, "BruteForceRays" + arg,
                           "OctreeRays" + arg);
    }
    std::printf(
        "\nbuild time per triangle, 2,000,000 / 200,000. Fresh pages: the freed memory is given back to\n"
        "the system before each build, so that both sizes fault in every page they write, as a program\n"
        "that has not held such a body does (the goal applies here). Warm pages: each build reuses what\n"
        "the one before freed as far as the heap kept it, which differs by size (for comparison; the\n"
        "page faults tell how much each build wrote fresh).\n");
    const char* const builds[][2] = {{"OctreeBuildFreshPages", "octree, fresh pages"},
                                     {"EmbreeBuildFreshPages", "Embree, fresh pages"},
                                     {"OctreeBuild", "octree, warm pages"},
                                     {"EmbreeBuild", "Embree, warm pages"}};
    for (const auto& [name, what] : builds) {
        const std::string build = name;
        for (const int size : kSizes) {
            if (const auto* m = summary.Find(build + "/" + std::to_string(size)))
                summary.PrintValue(std::string("minor page faults of a build, ") + what + " at " +
                                       std::to_string(size) + " triangles",
                                   m->counters.at("faults"), "");
        }
        const auto* small = summary.Find(build + "/200000");
        const auto* large = summary.Find(build + "/2000000");
        if (small && large)
            summary.PrintValue(std::string("build time per triangle, 2,000,000 / 200,000, ") + what,
                               (large->seconds / 2e6) / (small->seconds / 2e5), "",
                               build == "OctreeBuildFreshPages" ? bench_support::Goal::kAtMost
                                                                : bench_support::Goal::kNone,
                               1.3);
    }
    return 0;
}
