/*
 * Fills a kit folder from the drum table, the sprites and the songs, with one palette shared by
 * the palette file and the picture.
 */
#include "kit_writer.h"

#include <stdexcept>

#include "drums.h"
#include "palette.h"
#include "picture.h"
#include "songs.h"
#include "sprites.h"

Bytes builtInWave(const std::string& name) {
    for (const DrumFile& d : drumFiles())
        if (d.name == name) return waveFile(drumWaveBytes(d.instrument, d.variant), 22050);
    throw std::invalid_argument("no wave file named " + name + " in the kit");
}

// Looks at the link itself, not its target; a data/ that doesn't exist yet passes.
void refuseLinkedData(const std::filesystem::path& dir) {
    const std::filesystem::path data = dir / "data";
    if (std::filesystem::is_symlink(data))
        throw std::runtime_error(data.string() + ": a link; kitgen writes nothing through a link (make data/ a folder of its own)");
}

// Nothing is rolled back on a throw, so installKit points this at a temporary folder.
void writeKit(const std::filesystem::path& dir, const std::map<std::string, Bytes>& waves) {
    const std::filesystem::path data = dir / "data";
    // Must come before create_directories, which accepts a link to an existing folder.
    refuseLinkedData(dir);
    std::filesystem::create_directories(data);
    const Palette palette = makePalette();
    writeFile((data / "ketoba.pal").string(), paletteFile(palette));
    writeFile((data / "ketoba.bmp").string(), bitmapFile(makePicture(), palette));
    for (const NamedSprite& s : makeSprites()) writeFile((data / s.name).string(), spriteFile(s.image));
    // The table drives the loop: a key in `waves` that matches no table name is silently ignored.
    for (const DrumFile& d : drumFiles()) {
        auto own = waves.find(d.name);
        writeFile((data / d.name).string(), own != waves.end() ? own->second : builtInWave(d.name));
    }
    for (const Song& song : kitSongs()) writeFile((dir / song.name).string(), textFile(song.lines));
}
