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

int usage() {
    std::cerr << "usage: kitgen DIR\n"
                 "       kitgen --samples SRC OUT\n"
                 "       kitgen --report KITDIR\n";
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    const std::string first = argc > 1 ? argv[1] : "";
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
