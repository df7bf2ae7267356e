// kitgen DIR: writes a complete kit for KETOBA into DIR: data/ with the
// sprites, palette, picture and drum sounds, and the song files beside it.
// The output depends on nothing but this program, so every run gives the
// same bytes.
//
// kitgen --samples SRC OUT: the same kit, with the wave files made from the
// user's own sound files in SRC.
// kitgen --report KITDIR: the figures of a kit's sounds.
#include <exception>
#include <filesystem>
#include <iostream>
#include <string>

#include "kit_writer.h"
#include "report.h"
#include "sample_import.h"

namespace {

#ifndef KETOBA_VERSION
#define KETOBA_VERSION "unknown"
#endif

constexpr const char* usageText =
    "usage: kitgen DIR\n"
    "       kitgen --samples SRC OUT\n"
    "       kitgen --report KITDIR\n"
    "       kitgen --help | --version\n";

int usage() {
    std::cerr << usageText;
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    const std::string first = argc > 1 ? argv[1] : "";
    // Asked for, the usage and the version are the answer: stdout, status 0.
    if (argc == 2 && first == "--help") {
        std::cout << usageText;
        return 0;
    }
    if (argc == 2 && first == "--version") {
        std::cout << "kitgen " << KETOBA_VERSION << "\n";
        return 0;
    }
    try {
        if (first == "--report") {
            if (argc != 3) return usage();
            return printReport(argv[2], std::cout);
        }
        if (first == "--samples") {
            if (argc != 4) return usage();
            return makeKitFromSamples(argv[2], argv[3], std::cout, std::cerr);
        }
        if (argc != 2 || first.starts_with("--")) return usage();
        writeKit(first);
    } catch (const std::exception& e) {
        std::cerr << "kitgen: " << e.what() << "\n";
        return 1;
    }
    return 0;
}
