#include "host/run/machine_setup.h"

#include <algorithm>
#include <ctime>
#include <filesystem>

#include "pc/pit_clock.h"
#include "pc/sound_blaster.h"
#include "program/sound/sound_card.h"

extern char** environ;

namespace host {

std::string workingDirectoryOf(const HostOptions& options, std::string& problem) {
    std::error_code error;
    std::filesystem::path dir = std::filesystem::absolute(options.dir, error);
    if (error || !std::filesystem::is_directory(dir, error)) {
        problem = "--dir " + options.dir + ": no such directory";
        return "";
    }
    return dir.lexically_normal().string();
}

std::int64_t localBiosTicks() {
    timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);
    tm local{};
    localtime_r(&now.tv_sec, &local);
    const double seconds = local.tm_hour * 3600.0 + local.tm_min * 60.0 + local.tm_sec + now.tv_nsec / 1e9;
    const auto ticks = static_cast<std::int64_t>(seconds * pc::pitHz / 65536.0);
    return std::min(ticks, pc::ticksPerDay - 1);
}

pc::MachineConfig machineConfigFor(const HostOptions& options, const std::string& workingDirectory) {
    pc::MachineConfig config;
    config.workingDirectory = workingDirectory;
    config.commandTail = commandTailOf(options);
    config.startTick = pc::biosTicksAt(options.startSeconds);
    for (char** entry = environ; entry && *entry; ++entry) {
        std::string text = *entry;
        std::size_t equals = text.find('=');
        if (equals != std::string::npos && equals > 0) config.environment[text.substr(0, equals)] = text.substr(equals + 1);
    }
    auto blaster = config.environment.find("BLASTER");
    CardPlace card = cardPlaceFor(options, blaster == config.environment.end() ? "" : blaster->second);
    config.cardBasePort = card.basePort;
    config.cardDmaChannel = card.dmaChannel;
    return config;
}

CardPlace cardPlaceFor(const HostOptions& options, const std::string& blaster) {
    if (options.soundCard) return *options.soundCard;
    // A user who set BLASTER for a card set the card there too; a value
    // that names no place a card can have says nothing about the card.
    SoundCardConfig read{};
    readBlasterSettings(blaster, read);
    if (pc::isCardPlace(read.basePort, read.dmaChannel)) return {static_cast<std::uint16_t>(read.basePort), read.dmaChannel};
    return CardPlace{};
}

std::string hostPath(const std::string& workingDirectory, const std::string& name) {
    std::filesystem::path path(name);
    if (path.is_absolute()) return name;
    return (std::filesystem::path(workingDirectory) / path).string();
}

}  // namespace host
