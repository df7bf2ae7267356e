// A wave file of any content and length played through the card. The
// first byte picks one of the lengths at the edges of the played region
// (the rest of the input is repeated to fill it), or, from 8 on, the
// whole input is the file. The transfer must stay inside waveBuffer.
#include <cstddef>
#include <cstdint>
#include <string>

#include "fuzz/fuzz_pc.h"
#include "program/sound/sound_card.h"
#include "program/sound/wave_playback.h"

namespace {

constexpr std::size_t edgeLengths[] = {0, 1, 399, 400, 401, 33098, 33099, 70000};

std::string waveFile(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return {};
    if (data[0] >= 8) return std::string(reinterpret_cast<const char*>(data), size);
    std::string file(edgeLengths[data[0]], '\x80');
    if (size > 1) {
        for (std::size_t k = 0; k < file.size(); ++k) file[k] = static_cast<char>(data[1 + k % (size - 1)]);
    }
    return file;
}

std::uint32_t physical(FarPointer at) { return std::uint32_t{at.segment} * 16 + at.offset; }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzzpc::FuzzPc pc;
    pc.writeFile("data/kick01.wav", waveFile(data, size));
    const bool ended = pc.run([&] {
        makeWaveBuffer();
        configureSoundCard();
        for (int hit = 0; hit < 2; ++hit) {
            playWave("data/kick01.wav", 22050);
            const pc::DmaChannel& channel = pc.pc().dma.channels[1];
            if (!channel.masked) {
                // Where the transfer began: the current address has moved on already.
                const std::uint32_t first = (std::uint32_t{channel.page} << 16) | channel.baseAddress;
                const std::uint32_t last = first + channel.baseCount;
                const std::uint32_t buffer = physical(waveBuffer);
                fuzzpc::check(first >= buffer && last < buffer + waveBufferBytes, "the transfer lies in waveBuffer");
            }
            // The second hit comes while the first still plays.
            pc.playOn(hit == 0 ? 300'000'000 : 4'000'000'000);
        }
    });
    fuzzpc::check(!ended, "playing a wave never ends the program");
    pc.pc().drainAudio();
    return 0;
}
