/*
 * Turns parsed options into the state the machine starts from. The kit folder has to be chosen
 * first, because placeSong looks in options.dir and options.readOnlyDirs. placeSong must in turn
 * run before machineConfigFor, which copies the program words and named files that placeSong
 * rewrites. Problems come back as text or as a status; nothing here ends the process.
 */
#include "host/run/machine_setup.h"

#include <algorithm>
#include <ctime>
#include <filesystem>

#include "host/run/printable_text.h"
#include "pc/dos_files.h"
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
    // About 18.2 ticks a second: noon, 43200 seconds into the day, is roughly tick 786,500.
    const auto ticks = static_cast<std::int64_t>(seconds * pc::pitHz / 65536.0);
    // A leap second, 23:59:60, makes 86400 seconds and would land on the first tick of the next
    // day; the clamp keeps the count inside one day.
    return std::min(ticks, pc::ticksPerDay - 1);
}

pc::MachineConfig machineConfigFor(const HostOptions& options, const std::string& workingDirectory) {
    pc::MachineConfig config;
    config.workingDirectory = workingDirectory;
    config.commandTail = commandTailOf(options);
    config.readOnlyFolders = options.readOnlyDirs;
    config.namedFiles = options.namedFiles;
    config.startTick = pc::biosTicksAt(options.startSeconds);
    for (char** entry = environ; entry && *entry; ++entry) {
        std::string text = *entry;
        // A value may itself hold an equals sign, so the split is at the first: A=b=c is stored as
        // b=c under A. An entry without a name is left out.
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

namespace {

std::string upperCase(std::string text) {
    // Only ASCII letters change, whatever the locale; dosPart then drops the bytes of other
    // characters.
    for (char& c : text)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    return text;
}

// Up to `most` characters of `text` that DOS takes in a name, upper case.
std::string dosPart(const std::string& text, std::size_t most) {
    std::string part;
    for (char c : upperCase(text)) {
        if (part.size() == most) break;
        if ((c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '-') part += c;
    }
    return part;
}

}  // namespace

std::string dosNameForSong(const std::string& path) {
    const std::filesystem::path name = std::filesystem::path(path).filename();
    // Six characters and the ~1 fill the eight of a DOS name: "my song.txt" becomes MYSONG~1.TXT.
    // A stem with no character that DOS takes falls back to SONG.
    std::string base = dosPart(name.stem().string(), 6);
    if (base.empty()) base = "SONG";
    const std::string extension = dosPart(name.extension().string(), 3);
    return base + "~1" + (extension.empty() ? "" : "." + extension);
}

int placeSong(HostOptions& options, const std::string& start) {
    std::string song = commandTailOf(options);
    // commandTailOf puts a space before each word. With no words, or only spaces,
    // find_first_not_of gives npos and erase empties the text.
    song.erase(0, song.find_first_not_of(' '));
    if (song.empty()) return 0;
    namespace fs = std::filesystem;
    const bool byPath = song.find('/') != std::string::npos;
    const bool kitIsStart = options.readOnlyDirs.empty() && fs::path(options.dir) == fs::path(start);
    // An absolute song path replaces start in this join.
    const fs::path file = fs::path(start) / song;
    std::error_code error;
    if (byPath || !kitIsStart) {
        if (fs::is_regular_file(file, error)) {
            const std::string dosName = dosNameForSong(song);
            // The program is given only the DOS name; the pair in namedFiles ties it to the host's
            // file, and songShown keeps what the user typed.
            options.namedFiles[dosName] = file.lexically_normal().string();
            options.programWords = {dosName};
            options.songShown = song;
            return 0;
        }
    }
    std::string looked = byPath ? file.parent_path().lexically_normal().string() : "";
    if (!byPath) {
        pc::DosFiles kit(options.dir, options.readOnlyDirs);
        // A song found in the kit needs no made-up name, so the words are left as typed.
        if (kit.resolve(upperCase(song), false)) return 0;
        looked = (kitIsStart ? "" : start + ", then in the kit: ") + options.dir;
        for (const std::string& dir : options.readOnlyDirs) looked += ", " + dir;
    }
    report("File not found (" + (byPath ? song : upperCase(song)) + ")");
    complain("looked for " + song + " in " + looked);
    return 1;
}

std::string hostPath(const std::string& workingDirectory, const std::string& name) {
    std::filesystem::path path(name);
    if (path.is_absolute()) return name;
    return (std::filesystem::path(workingDirectory) / path).string();
}

}  // namespace host
