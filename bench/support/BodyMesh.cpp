#include "benchsupport/BodyMesh.h"

#include <cmath>
#include <cstddef>

namespace bench_support {

std::vector<float> BodyMesh(int triangles) {
    std::vector<float> mesh;
    if (triangles <= 0) {
        return mesh;
    }
    const double scale = std::sqrt(triangles / 200000.0);
    const int counts[3] = {static_cast<int>(std::lround(258 * scale)),
                           static_cast<int>(std::lround(104 * scale)),
                           static_cast<int>(std::lround(64 * scale))};
    mesh.reserve(static_cast<std::size_t>(triangles) * 9 + 64);
    struct Point {
        double x, y, z;
    };
    const auto place = [](double x, double y, double z) {
        const double norm = std::pow(x * x * x * x + y * y * y * y + z * z * z * z, 0.25);
        const double wave = 1.0 + 0.01 * std::sin(9 * x) * std::cos(7 * y) + 0.005 * std::sin(13 * z);
        return Point{2250.0 * x / norm * wave, 900.0 * y / norm * wave, 700.0 * z / norm * wave};
    };
    const auto add = [&mesh](const Point& p) {
        mesh.push_back(static_cast<float>(p.x));
        mesh.push_back(static_cast<float>(p.y));
        mesh.push_back(static_cast<float>(p.z));
    };
    // Face with normal axis `fixed` at side +-1; the other two axes are gridded.
    for (int fixed = 0; fixed < 3; ++fixed) {
        const int a = (fixed + 1) % 3, b = (fixed + 2) % 3;
        for (const double side : {-1.0, 1.0}) {
            const auto corner = [&](int i, int j) {
                double p[3];
                p[fixed] = side;
                p[a] = -1.0 + 2.0 * i / counts[a];
                p[b] = -1.0 + 2.0 * j / counts[b];
                return place(p[0], p[1], p[2]);
            };
            for (int i = 0; i < counts[a]; ++i) {
                for (int j = 0; j < counts[b]; ++j) {
                    const Point p00 = corner(i, j), p10 = corner(i + 1, j);
                    const Point p11 = corner(i + 1, j + 1), p01 = corner(i, j + 1);
                    add(p00), add(p10), add(p11);
                    add(p00), add(p11), add(p01);
                }
            }
        }
    }
    return mesh;
}

} // namespace bench_support
