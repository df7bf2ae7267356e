#include "host/run/options.h"

#include <cctype>
#include <charconv>
#include <limits>

#include "host/outputs/audio_recording.h"
#include "pc/pit_clock.h"

#include "pc/sound_blaster.h"

namespace host {

namespace {

bool parseWhole(const std::string& text, std::int64_t& value) {
    if (text.empty()) return false;
    auto [end, problem] = std::from_chars(text.data(), text.data() + text.size(), value);
    return problem == std::errc() && end == text.data() + text.size();
}

bool parseClock(const std::string& text, std::int64_t& seconds) {
    // HH:MM:SS, each two digits.
    if (text.size() != 8 || text[2] != ':' || text[5] != ':') return false;
    for (int i : {0, 1, 3, 4, 6, 7})
        if (!std::isdigit(static_cast<unsigned char>(text[i]))) return false;
    int h = (text[0] - '0') * 10 + text[1] - '0';
    int m = (text[3] - '0') * 10 + text[4] - '0';
    int s = (text[6] - '0') * 10 + text[7] - '0';
    if (h > 23 || m > 59 || s > 59) return false;
    seconds = h * 3600 + m * 60 + s;
    return true;
}

// "A220 D1": a base a card can be set to and channel 0, 1 or 3.
bool parseCardPlace(const std::string& text, CardPlace& place) {
    if (text.size() != 7 || text[0] != 'A' || text[4] != ' ' || text[5] != 'D') return false;
    std::int64_t base = 0;
    std::int64_t channel = 0;
    auto [baseEnd, baseProblem] = std::from_chars(text.data() + 1, text.data() + 4, base, 16);
    auto [channelEnd, channelProblem] = std::from_chars(text.data() + 6, text.data() + 7, channel);
    if (baseProblem != std::errc() || baseEnd != text.data() + 4 || channelProblem != std::errc()) return false;
    if (!pc::isCardPlace(static_cast<int>(base), static_cast<int>(channel))) return false;
    place = {static_cast<std::uint16_t>(base), static_cast<std::int16_t>(channel)};
    return true;
}

}  // namespace

ParsedOptions parseHostOptions(const std::vector<std::string>& arguments) {
    ParsedOptions parsed;
    HostOptions& options = parsed.options;
    std::size_t i = 0;
    auto value = [&](const std::string& option, std::string& into) {
        if (i + 1 >= arguments.size()) {
            parsed.error = option + " needs a value";
            return false;
        }
        into = arguments[++i];
        return true;
    };
    // A file or folder name: an empty one would quietly mean none.
    auto name = [&](const std::string& option, std::string& into) {
        if (!value(option, into)) return false;
        if (into.empty()) {
            parsed.error = option + " needs a name, not an empty word";
            return false;
        }
        return true;
    };
    for (; i < arguments.size(); ++i) {
        const std::string& word = arguments[i];
        if (word == "--") {
            ++i;
            break;
        }
        if (word.rfind("--", 0) != 0) break;
        std::string text;
        if (word == "--dir") {
            if (!name(word, options.dir)) return parsed;
            options.dirGiven = true;
        } else if (word == "--headless") {
            options.headless = true;
        } else if (word == "--script") {
            if (!name(word, options.script)) return parsed;
        } else if (word == "--start-time") {
            if (!value(word, text)) return parsed;
            if (!parseClock(text, options.startSeconds)) {
                parsed.error = "--start-time wants HH:MM:SS, not \"" + text + "\"";
                return parsed;
            }
            options.startTimeGiven = true;
        } else if (word == "--max-ticks") {
            if (!value(word, text)) return parsed;
            std::int64_t n = 0;
            if (!parseWhole(text, n) || n < 0) {
                parsed.error = "--max-ticks wants a whole number of ticks, not \"" + text + "\"";
                return parsed;
            }
            if (n > lastTickHeld()) {
                parsed.error = "--max-ticks " + text + " is past the last tick the clock can hold (" +
                               std::to_string(lastTickHeld()) + ")";
                return parsed;
            }
            options.maxTicks = n;
        } else if (word == "--record-audio") {
            if (!name(word, options.recordAudio)) return parsed;
            if (!recordingFormatFor(options.recordAudio)) {
                parsed.error = "--record-audio " + options.recordAudio + ": the name must end in .wav, .flac or .w64";
                return parsed;
            }
        } else if (word == "--trace-ports") {
            if (!name(word, options.tracePorts)) return parsed;
        } else if (word == "--sound-card") {
            // One word "A220 D1", or the two words as typed without quotes.
            if (!value(word, text)) return parsed;
            if (text.find(' ') == std::string::npos && i + 1 < arguments.size()) text += " " + arguments[++i];
            CardPlace place;
            if (!parseCardPlace(text, place)) {
                parsed.error = "--sound-card wants a base A210 to A280 (steps of 10) and a channel D0, D1 or D3, "
                               "as in A220 D1, not \"" + text + "\"";
                return parsed;
            }
            options.soundCard = place;
        } else if (word == "--scale") {
            if (!value(word, text)) return parsed;
            std::int64_t n = 0;
            if (!parseWhole(text, n) || n < 1 || n > 16) {
                parsed.error = "--scale wants a whole number from 1 to 16, not \"" + text + "\"";
                return parsed;
            }
            options.scale = static_cast<int>(n);
        } else if (word == "--fullscreen") {
            options.fullscreen = true;
        } else if (word == "--help") {
            options.help = true;
        } else if (word == "--version") {
            options.version = true;
        } else {
            parsed.error = "unknown option " + word + " (ketoba --help lists them)";
            return parsed;
        }
    }
    options.programWords.assign(arguments.begin() + static_cast<std::ptrdiff_t>(std::min(i, arguments.size())),
                                arguments.end());
    return parsed;
}

ParsedOptions parseHostOptions(int argc, char** argv) {
    std::vector<std::string> arguments;
    for (int i = 1; i < argc; ++i) arguments.emplace_back(argv[i]);
    return parseHostOptions(arguments);
}

std::int64_t lastTickHeld() { return pc::tickAt(std::numeric_limits<std::int64_t>::max()); }

std::string commandTailOf(const HostOptions& options) {
    std::string tail;
    for (const std::string& word : options.programWords) tail += " " + word;
    return tail;
}

std::string hostUsage() {
    return "usage: ketoba [HOST OPTIONS] [--] [SONG FILE]\n"
           "\n"
           "  --dir DIR                change to DIR first (data/, default.txt, the songs)\n"
           "  --headless               no window, no sound device: the virtual clock drives everything\n"
           "  --script FILE            keys to press and pictures to take, by clock tick\n"
           "  --start-time HH:MM:SS    time of day at which the clock starts (default 12:00:00;\n"
           "                           in the window the local time)\n"
           "  --max-ticks N            stop a run that has not ended by tick N (exit 3)\n"
           "  --record-audio FILE      write what the card plays: FILE.wav (RF64 past 4 GiB),\n"
           "                           FILE.flac or FILE.w64\n"
           "  --trace-ports FILE       write every port access, one a line\n"
           "  --sound-card A220 D1     where the virtual card sits (A210..A280, D0 D1 D3;\n"
           "                           default: where BLASTER says, if a card can sit there)\n"
           "  --scale N                window size, N times 320 x 240\n"
           "  --fullscreen             full screen\n"
           "  --help                   this text\n"
           "  --version                the version\n"
           "\n"
           "Script lines: <tick> key <name> | <tick> shot <file.png> | <tick> dump <file>\n"
           "Exit status: 0 program end, 1 fatal error, 2 bad options or script, 3 --max-ticks ran out,\n"
           "4 an output (recording, trace, picture, dump) could not be written, 128 + N signal N\n"
           "(SIGTERM, SIGINT, SIGHUP: every output is finished first).\n"
           "Without --dir: the current directory when it holds a kit (data/), else your own kit,\n"
           "$XDG_DATA_HOME/ketoba (~/.local/share/ketoba), made from the installed one the first time.\n";
}

}  // namespace host
