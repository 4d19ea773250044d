// kortabase-newdb: makes a new, empty vehicle database file.
//   kortabase-newdb [file]      (default: DefectiveVehicles.sqlite in the current folder)
#include "kortabase/new_database.h"

#include <cstdio>
#include <cstring>
#include <exception>

int main(int argc, char** argv) {
    if (argc > 2 || (argc == 2 && (std::strcmp(argv[1], "-h") == 0 || std::strcmp(argv[1], "--help") == 0))) {
        std::fprintf(stderr,
                     "usage: %s [file]   (default: %s)\nMakes a new vehicle database; an existing file is "
                     "never overwritten.\n",
                     argv[0], kortabase::kDefaultDatabaseName);
        return 2;
    }
    const char* path = argc == 2 ? argv[1] : kortabase::kDefaultDatabaseName;
    try {
        kortabase::CreateDatabaseFile(path);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "%s\n", e.what());
        return 1;
    }
    std::printf("%s\n", path);
    return 0;
}
