// kitgen DIR: writes a complete kit for KETOBA into DIR: data/ with the
// sprites, palette, picture and drum sounds, and the song files beside it.
// The output depends on nothing but this program, so every run gives the
// same bytes.
#include <exception>
#include <filesystem>
#include <iostream>

#include "drums.h"
#include "palette.h"
#include "picture.h"
#include "songs.h"
#include "sprites.h"
#include "writers.h"

int main(int argc, char** argv) {
    if (argc != 2) {
        std::cerr << "usage: kitgen DIR\n";
        return 2;
    }
    try {
        const std::filesystem::path dir = argv[1];
        const std::filesystem::path data = dir / "data";
        std::filesystem::create_directories(data);

        const Palette palette = makePalette();
        writeFile((data / "ketoba.pal").string(), paletteFile(palette));
        writeFile((data / "ketoba.bmp").string(), bitmapFile(makePicture(), palette));
        for (const NamedSprite& s : makeSprites()) writeFile((data / s.name).string(), spriteFile(s.image));
        for (const DrumFile& d : drumFiles())
            writeFile((data / d.name).string(),
                      waveFile(toWaveBytes(drumSignal(d.instrument, d.variant), 0.96), 22050));
        for (const Song& song : kitSongs()) writeFile((dir / song.name).string(), textFile(song.lines));
    } catch (const std::exception& e) {
        std::cerr << "kitgen: " << e.what() << "\n";
        return 1;
    }
    return 0;
}
