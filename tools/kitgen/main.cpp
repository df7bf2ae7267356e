// kitgen DIR: writes a complete kit for KETOBA into DIR: data/ with the
// sprites, palette, picture and drum sounds, and the song files beside it.
// The output depends on nothing but this program, so every run gives the
// same bytes.
//
// kitgen --samples SRC OUT, --soundfont FILE.sf2 OUT, --hydrogen DRUMKIT
// OUT: the same kit, with its waves made from recorded sounds.
// kitgen --report KITDIR: the figures of a kit's sounds.
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <exception>
#include <filesystem>
#include <iostream>
#include <string>
#include <vector>

#include "hydrogen_import.h"
#include "kit_install.h"
#include "kit_writer.h"
#include "report.h"
#include "sample_import.h"
#include "soundfont_import.h"

namespace {

#ifndef KETOBA_VERSION
#define KETOBA_VERSION "unknown"
#endif

constexpr const char* usageText =
    "usage: kitgen DIR\n"
    "       kitgen --samples SRC OUT\n"
    "       kitgen --soundfont FILE.sf2 [--preset N] OUT\n"
    "       kitgen --hydrogen DRUMKIT OUT\n"
    "       kitgen --report KITDIR\n"
    "       kitgen --help | --version\n";

int usage() {
    std::cerr << usageText;
    return 2;
}

// --soundfont FILE [--preset N] OUT
int soundFont(const std::vector<std::string>& a) {
    int preset = 0;
    std::string out = a.size() == 3 ? a[2] : "";
    if (a.size() == 5 && a[2] == "--preset") {
        char* end = nullptr;
        const long n = std::strtol(a[3].c_str(), &end, 10);
        if (a[3].empty() || *end || n < 0 || n > 127) return usage();
        preset = static_cast<int>(n);
        out = a[4];
    } else if (a.size() != 3) {
        return usage();
    }
    makeKitFromSoundFont(a[1], preset, out, std::cout);
    return 0;
}

int run(const std::vector<std::string>& a) {
    const std::string first = a.empty() ? "" : a[0];
    if (first == "--report") return a.size() == 2 ? printReport(a[1], std::cout) : usage();
    if (first == "--samples") {
        if (a.size() != 3) return usage();
        makeKitFromSamples(a[1], a[2], std::cout);
        return 0;
    }
    if (first == "--soundfont") return soundFont(a);
    if (first == "--hydrogen") {
        if (a.size() != 3) return usage();
        makeKitFromHydrogen(a[1], a[2], std::cout);
        return 0;
    }
    if (a.size() != 1 || first.starts_with("--")) return usage();
    makeBuiltInKit(first);
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    const std::vector<std::string> arguments(argv + 1, argv + argc);
    // Asked for, the usage and the version are the answer: stdout, status 0.
    if (arguments.size() == 1 && arguments[0] == "--help") {
        std::cout << usageText;
        return 0;
    }
    if (arguments.size() == 1 && arguments[0] == "--version") {
        std::cout << "kitgen " << KETOBA_VERSION << "\n";
        return 0;
    }
    // Over the size the user may write, a write fails with EFBIG and takes
    // the full disk's way out instead of the process being killed mid-file.
    std::signal(SIGXFSZ, SIG_IGN);
    try {
        return run(arguments);
    } catch (const DiskFull& e) {
        std::cerr << "kitgen: " << e.what() << "\n";
        return 4;
    } catch (const std::filesystem::filesystem_error& e) {
        std::cerr << "kitgen: " << e.what() << "\n";
        const std::error_code c = e.code();
        return c == std::errc::no_space_on_device || c == std::errc::file_too_large || c.value() == EDQUOT ? 4 : 1;
    } catch (const std::exception& e) {
        std::cerr << "kitgen: " << e.what() << "\n";
        return 1;
    }
}
