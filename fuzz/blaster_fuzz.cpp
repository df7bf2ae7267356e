// Any "BLASTER" value: read as the card's settings, then the card set up
// and a hit played, with the virtual card at the default place and where
// the host puts it for that value.
#include <cstddef>
#include <cstdint>
#include <string>

#include "fuzz/fuzz_pc.h"
#include "host/run/machine_setup.h"
#include "program/sound/sound_card.h"
#include "program/sound/wave_playback.h"

namespace {

void playOnce(const std::string& blaster, std::uint16_t cardBase, std::int16_t cardChannel) {
    pc::MachineConfig config;
    config.environment["BLASTER"] = blaster;
    config.cardBasePort = cardBase;
    config.cardDmaChannel = cardChannel;
    fuzzpc::FuzzPc pc(config);
    pc.writeFile("data/kick01.wav", std::string(900, '\x90'));
    const bool ended = pc.run([&] {
        makeWaveBuffer();
        configureSoundCard();
        playWave("data/kick01.wav", 22050);
        pc.playOn(100'000'000);
    });
    fuzzpc::check(!ended, "setting up the card never ends the program");
    pc.pc().drainAudio();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // An environment string ends at its first zero byte.
    std::string value(reinterpret_cast<const char*>(data), size);
    value = value.substr(0, value.find('\0'));

    SoundCardConfig read{};
    readBlasterSettings(value, read);
    fuzzpc::check(read.basePort >= 0 && read.basePort <= 0xFFF, "three hexadecimal digits at most");
    fuzzpc::check(read.dmaChannel >= 0 && read.dmaChannel <= 15, "one hexadecimal digit at most");

    playOnce(value, 0x220, 1);
    host::CardPlace place = host::cardPlaceFor(host::HostOptions{}, value);
    fuzzpc::check(pc::isCardPlace(place.basePort, place.dmaChannel), "the card sits where a card can");
    if (place.basePort != 0x220 || place.dmaChannel != 1) playOnce(value, place.basePort, place.dmaChannel);
    return 0;
}
