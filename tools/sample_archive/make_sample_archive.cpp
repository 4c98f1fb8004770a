// Writes the sample Takeout archive to the path given as the only argument.

#include <cstdio>
#include <exception>

#include "tools/sample_archive/sample_archive.h"

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s <output.zip>\n", argv[0]);
        return 2;
    }
    try {
        quillbarge::sample::writeSampleArchive(argv[1]);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "%s\n", e.what());
        return 1;
    }
    return 0;
}
