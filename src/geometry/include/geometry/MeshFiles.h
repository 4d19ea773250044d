#pragma once
// The two text formats of a body mesh, nine floats per triangle (x, y, z of each vertex):
// - RAW: one triangle per line; lines starting with "Object" and lines without nine numbers add
//   nothing; text after the ninth number is ignored; lines longer than 999 characters are read
//   as several lines.
// - PC: records of nine numbers separated by any white space; reading ends at the first record
//   that does not hold nine numbers. Only every 101st record is kept.
// Numbers are read the same way whatever the process locale ('.' is the decimal point).

#include <cstdio>
#include <string>
#include <vector>

namespace meshfiles {

// The file a mesh reader opens for path: a path ending in ".igs" (any case) names the RAW file
// of the same base name, which need not exist; any other path names itself.
struct MeshFileName {
    std::string path;
    bool besideIges = false; // a missing file is then not reported
};
MeshFileName MeshFileFor(const std::string& path);

// Up to nine floats from the start of text, after optional white space; returns how many were read.
int ParseTriangle(const char* text, float values[9]);

// Appends the triangles of a RAW file to mesh.
void ReadRawTriangles(std::FILE* file, std::vector<float>& mesh);
// Appends the 101st, 202nd, ... record of a PC file to mesh; returns the number of records read. whole,
// when given, tells whether they ran to the end of the file: false when a record without nine numbers
// or a read error stopped them.
long ReadPcTriangles(std::FILE* file, std::vector<float>& mesh, bool* whole = nullptr);

} // namespace meshfiles
