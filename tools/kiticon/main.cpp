// kiticon KIT SIZE FILE: the program's icon, SIZE x SIZE pixels, cut from
// the kit's own picture: the whole drum set, or at the smallest sizes its
// bass drum with the name on it, transparent round them. FILE ends in .png
// for an icon file, .inc for the RGBA bytes as a C++ list; `kiticon KIT svg
// FILE.svg` draws the 64-pixel icon's pixels as a scalable picture.
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <string>

#include "icon_files.h"
#include "icon_frame.h"
#include "kit_mask.h"
#include "kit_picture.h"

namespace {

int usage() {
    std::fprintf(stderr, "usage: kiticon KIT SIZE FILE.png|FILE.inc\n       kiticon KIT svg FILE.svg\n");
    return 2;
}

bool endsWith(const std::string& text, const std::string& end) {
    return text.size() >= end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 4) return usage();
    const std::string sizeWord = argv[2], file = argv[3];
    const bool svg = sizeWord == "svg";
    const int size = svg ? 64 : std::atoi(sizeWord.c_str());
    if (size < 16 || size > 1024) {
        std::fprintf(stderr, "kiticon: SIZE wants 16 to 1024 pixels, not \"%s\"\n", argv[2]);
        return 2;
    }
    if (svg != endsWith(file, ".svg") || (!svg && !endsWith(file, ".png") && !endsWith(file, ".inc"))) return usage();
    try {
        const RgbaImage icon = cutIcon(readKitPicture(argv[1]), drumSetMask(), framingFor(size), size);
        if (svg) {
            writeSvg(file, icon);
        } else if (endsWith(file, ".png")) {
            writePng(file, icon);
        } else {
            writeByteList(file, icon);
        }
    } catch (const std::exception& error) {
        std::fprintf(stderr, "kiticon: %s\n", error.what());
        return 1;
    }
    return 0;
}
