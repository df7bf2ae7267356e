// The host options of `ketoba [HOST OPTIONS] [--] [SONG FILE]`. Words that
// begin with "--" before the first other word are host options; the rest
// (or everything after "--") is the program's own command line.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace host {

// Where the virtual card's jumpers put it (--sound-card A220 D1).
struct CardPlace {
    std::uint16_t basePort = 0x220;
    std::int16_t dmaChannel = 1;
};

struct HostOptions {
    std::string dir = ".";                   // --dir DIR; else the folder the host chooses (kit_folder.h)
    bool dirGiven = false;                   // without --dir the host chooses the kit folder
    std::string kit;                         // --kit NAME
    bool listKits = false;                   // --kits
    bool headless = false;                   // --headless
    std::string script;                      // --script FILE
    std::int64_t startSeconds = 12 * 3600;   // --start-time HH:MM:SS
    bool startTimeGiven = false;             // the window starts at the local time without it
    std::optional<std::int64_t> maxTicks;    // --max-ticks N
    std::string recordAudio;                 // --record-audio FILE (.wav, .flac, .w64)
    std::string tracePorts;                  // --trace-ports FILE
    std::optional<CardPlace> soundCard;      // --sound-card A220 D1
    int scale = 3;                           // --scale N
    bool fullscreen = false;                 // --fullscreen
    bool help = false;                       // --help
    bool version = false;                    // --version
    std::vector<std::string> programWords;   // the program's command line

    // Set by the host once the kit is chosen (kit_folder.h, machine_setup.h).
    std::vector<std::string> readOnlyDirs;   // looked in after dir, never changed
    std::map<std::string, std::string> namedFiles;  // DOS names for files elsewhere (a song by path)
    std::string songShown;                   // a song by path as the user named it, for titles
};

struct ParsedOptions {
    HostOptions options;
    std::string error;                       // not empty: exit 2 with this message
};

ParsedOptions parseHostOptions(const std::vector<std::string>& arguments);
ParsedOptions parseHostOptions(int argc, char** argv);

// The last tick whose start the machine's clock (nanoseconds in 64 bits)
// can hold; --max-ticks and script ticks go no further.
std::int64_t lastTickHeld();

// The program's command line as DOS passes it: the words joined by single
// spaces, after the one space that follows the program name.
std::string commandTailOf(const HostOptions& options);

// The text --help prints.
std::string hostUsage();

}  // namespace host
