/*
 * Turns the parsed options and the process environment into what the machine needs to start.
 * workingDirectoryOf comes first, as its absolute path goes into the configuration and is the base
 * that hostPath puts before relative names.
 */
#include "host/common/machine_setup.h"

#include <filesystem>

#include "machine/pit_clock.h"
#include "sound/sound_card.h"

extern char** environ;

namespace host {

std::string workingDirectoryOf(const HostOptions& options, std::string& problem) {
    std::error_code error;
    std::filesystem::path dir = std::filesystem::absolute(options.dir, error);
    // An empty result is the failure signal; problem then holds the message.
    if (error || !std::filesystem::is_directory(dir, error)) {
        problem = "--dir " + options.dir + ": no such directory";
        return "";
    }
    return dir.lexically_normal().string();
}

machine::MachineConfig machineConfigFor(const HostOptions& options, const std::string& workingDirectory) {
    machine::MachineConfig config;
    config.workingDirectory = workingDirectory;
    config.commandTail = commandTailOf(options);
    config.startTick = machine::biosTicksAt(options.startSeconds);
    for (char** entry = environ; entry && *entry; ++entry) {
        std::string text = *entry;
        std::size_t equals = text.find('=');
        // Splits at the first equals sign, so A=b=c gives A the value b=c; entries without a name
        // are skipped.
        if (equals != std::string::npos && equals > 0) config.environment[text.substr(0, equals)] = text.substr(equals + 1);
    }
    auto blaster = config.environment.find("BLASTER");
    SoundCardConfig card{};
    readBlasterSettings(blaster == config.environment.end() ? "" : blaster->second, card);
    config.cardBasePort = static_cast<std::uint16_t>(card.basePort);
    // Channels outside 0 to 3 become -1.
    config.cardDmaChannel = card.dmaChannel >= 0 && card.dmaChannel <= 3 ? card.dmaChannel : -1;
    return config;
}

std::string hostPath(const std::string& workingDirectory, const std::string& name) {
    std::filesystem::path path(name);
    if (path.is_absolute()) return name;
    return (std::filesystem::path(workingDirectory) / path).string();
}

}  // namespace host
