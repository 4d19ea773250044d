// A box body as a RAW mesh: twelve triangles, each face counter-clockwise seen from outside.
#pragma once

#include <string>

namespace document_test {

inline std::string BoxMeshRaw(const double min[3], const double max[3]) {
    const double* a = min;
    const double* b = max;
    const double c[8][3] = {{a[0], a[1], a[2]}, {b[0], a[1], a[2]}, {b[0], b[1], a[2]}, {a[0], b[1], a[2]},
                            {a[0], a[1], b[2]}, {b[0], a[1], b[2]}, {b[0], b[1], b[2]}, {a[0], b[1], b[2]}};
    const int faces[6][4] = {{0, 3, 2, 1}, {4, 5, 6, 7}, {0, 1, 5, 4},
                             {2, 3, 7, 6}, {1, 2, 6, 5}, {0, 4, 7, 3}};
    std::string text = "Object box\n";
    auto vertex = [&](int i) {
        return std::to_string(c[i][0]) + " " + std::to_string(c[i][1]) + " " + std::to_string(c[i][2]) + " ";
    };
    for (const auto& f : faces) {
        text += vertex(f[0]) + vertex(f[1]) + vertex(f[2]) + "\n";
        text += vertex(f[0]) + vertex(f[2]) + vertex(f[3]) + "\n";
    }
    return text;
}

} // namespace document_test
