// Helpers for the program's unit tests: the tiny kit's sprites put straight
// into the machine state, a screen of known pixels, and the state that
// start-up leaves, without reading any file.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "platform/platform.h"
#include "program/app/start_up.h"
#include "program/graphics/sprite.h"
#include "program/sequencer/item_reader.h"
#include "program/sound/wave_playback.h"
#include "program/state/machine_state.h"
#include "tests/program/tiny_kit.h"
#include "tests/support/test_pc.h"

namespace programtest {

// A block of w x h pixels given by `pixel`, in a buffer that just holds it.
template <typename Pixel>
Sprite blockOf(int width, int height, Pixel pixel) {
    Sprite sprite(static_cast<std::size_t>((4 + width * height + 1) / 2), 0);
    sprite[0] = static_cast<std::int16_t>(8 * width);
    sprite[1] = static_cast<std::int16_t>(height);
    for (int r = 0; r < height; ++r) {
        for (int c = 0; c < width; ++c) setSpriteByte(sprite, 4 + r * width + c, pixel(c, r));
    }
    return sprite;
}

inline Sprite block(int width, int height, std::uint8_t value) {
    return blockOf(width, height, [value](int, int) { return value; });
}

inline Sprite kitSprite(const std::string& file) {
    const tinykit::SpriteSpec s = tinykit::sprite(file);
    return block(s.width, s.height, s.value);
}

inline std::uint8_t& pixel(int x, int y) {
    return videoMemory()[y * 320 + x];
}

// The picture of the tiny kit, straight into video memory.
inline void paintPicture() {
    for (int y = 0; y < 200; ++y) {
        for (int x = 0; x < 320; ++x) pixel(x, y) = tinykit::picturePixel(x, y);
    }
}

inline std::vector<std::uint8_t> screen() {
    return std::vector<std::uint8_t>(videoMemory(), videoMemory() + 64000);
}

// Is the rectangle at (x, y) of w x h filled with `value`?
inline bool filled(int x, int y, int width, int height, std::uint8_t value) {
    for (int r = 0; r < height; ++r) {
        for (int c = 0; c < width; ++c) {
            if (pixel(x + c, y + r) != value) return false;
        }
    }
    return true;
}

// What start-up leaves, on the tiny kit's sprites and picture, without
// files: the graphics mode, the wave buffer, every field's start value.
inline void startLikeStartUp(std::int16_t a1 = 1, std::int16_t a2 = 2, std::int16_t a3 = 3, std::int16_t a4 = 4) {
    resetMachineState();
    resetItemReading();
    makeWaveBuffer();
    setVideoMode(0x13);
    paintPicture();
    MachineState& m = machineState;
    m.dataDir = "data/";
    for (int n = 1; n <= 4; ++n) {
        m.meterSprite[n] = kitSprite("meter0" + std::to_string(n) + ".awd");
        m.variantSprite[n] = kitSprite("ss0" + std::to_string(n) + ".awd");
        m.columnSprite[n] = kitSprite("sel0" + std::to_string(n) + ".awd");
    }
    m.powSprite = kitSprite("pow.awd");
    m.powMaskSprite = kitSprite("powmask.awd");
    m.flashBackground.assign(1001, 0);
    m.demoSprite = kitSprite("demo.awd");
    m.demoMaskSprite = kitSprite("demomask.awd");
    m.demoBackground.assign(1001, 0);
    m.playSprite = kitSprite("play.awd");
    m.stopSprite = kitSprite("stop.awd");
    m.pauseSprite = kitSprite("pause.awd");
    for (int d = 0; d <= 9; ++d) m.digitSprite[d] = kitSprite(std::to_string(d) + ".awd");
    m.hashSprite = kitSprite("#.awd");
    m.markerSprite = kitSprite("sel.awd");
    m.highlightSprite = kitSprite("selhit.awd");
    for (int i = 1; i <= 8; ++i) {
        for (int v = 1; v <= 3; ++v) m.waveFileNames[i][v] = "data/missing.wav";
    }
    m.arrangement[1] = a1;
    m.arrangement[2] = a2;
    m.arrangement[3] = a3;
    m.arrangement[4] = a4;
    m.stepTicks = 6;
    setStartValues();
    m.songFileName = "demo.txt";
}

inline void writeKit(testpc::TestPc& pc, const std::string& defaultTxt = "1\r\n2\r\n3\r\n4\r\n",
                     const std::string& demoTxt = "1\r\n2\r\n-1\r\n") {
    for (const auto& [name, bytes] : tinykit::files(defaultTxt, demoTxt)) pc.writeFile(name, bytes);
}

// The first line of a fatal report, as the host prints it.
inline std::string reportOf(const ProgramExit& end) {
    return end.report;
}

}  // namespace programtest
