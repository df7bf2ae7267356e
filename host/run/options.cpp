/*
 * Splits the command line into options for the host and words for the program. parseHostOptions
 * walks the words with one OptionReader, whose index i is shared with the loop: an option that
 * takes a value moves i onto the last word it used, and the loop steps past it. The first failure
 * puts its message in ParsedOptions::error and ends the parse with options partly filled, so error
 * has to be looked at before they are used. What follows the host options goes unchanged into
 * programWords, which commandTailOf joins into a DOS command tail.
 */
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
    // from_chars skips no spaces and takes no plus sign, but it does take a minus, so callers
    // check the range. The end test refuses "12x", and a number too large for 64 bits comes back
    // as a problem.
    auto [end, problem] = std::from_chars(text.data(), text.data() + text.size(), value);
    return problem == std::errc() && end == text.data() + text.size();
}

bool parseClock(const std::string& text, std::int64_t& seconds) {
    // HH:MM:SS, each two digits.
    if (text.size() != 8 || text[2] != ':' || text[5] != ':') return false;
    // Checked before any arithmetic, so that each character minus '0' is 0 to 9.
    for (int i : {0, 1, 3, 4, 6, 7})
        if (!std::isdigit(static_cast<unsigned char>(text[i]))) return false;
    int h = (text[0] - '0') * 10 + text[1] - '0';
    int m = (text[3] - '0') * 10 + text[4] - '0';
    int s = (text[6] - '0') * 10 + text[7] - '0';
    if (h > 23 || m > 59 || s > 59) return false;
    // 01:02:03 gives 3600 + 120 + 3 = 3723; the largest, 23:59:59, gives 86399.
    seconds = h * 3600 + m * 60 + s;
    return true;
}

// "A220 D1": a base a card can be set to and channel 0, 1 or 3.
bool parseCardPlace(const std::string& text, CardPlace& place) {
    // With seven characters and these fixed marks, the base is at 1 to 3 and the channel at 6.
    if (text.size() != 7 || text[0] != 'A' || text[4] != ' ' || text[5] != 'D') return false;
    std::int64_t base = 0;
    std::int64_t channel = 0;
    // Read as hexadecimal: A220 gives 0x220, 544 in decimal.
    auto [baseEnd, baseProblem] = std::from_chars(text.data() + 1, text.data() + 4, base, 16);
    auto [channelEnd, channelProblem] = std::from_chars(text.data() + 6, text.data() + 7, channel);
    // The end test refuses a base such as 22G, where from_chars stops early but reports no
    // problem. The channel is a single character, so it needs no end test.
    if (baseProblem != std::errc() || baseEnd != text.data() + 4 || channelProblem != std::errc()) return false;
    if (!pc::isCardPlace(static_cast<int>(base), static_cast<int>(channel))) return false;
    place = {static_cast<std::uint16_t>(base), static_cast<std::int16_t>(channel)};
    return true;
}

// Reads the host options a word at a time; the first bad one sets the error.
struct OptionReader {
    // Both references belong to the caller and must outlive the reader.
    const std::vector<std::string>& arguments;
    ParsedOptions& parsed;
    std::size_t i = 0;

    bool fail(std::string message) {
        parsed.error = std::move(message);
        return false;
    }
    bool value(const std::string& option, std::string& into) {
        // The next word is taken whatever it looks like: --dir --help asks for a folder named
        // --help.
        if (i + 1 >= arguments.size()) return fail(option + " needs a value");
        into = arguments[++i];
        return true;
    }
    // A file or folder name: an empty one would quietly mean none.
    bool name(const std::string& option, std::string& into) {
        if (!value(option, into)) return false;
        if (into.empty()) return fail(option + " needs a name, not an empty word");
        return true;
    }
    bool option(const std::string& word);
    bool startTime(const std::string& word);
    bool maxTicks(const std::string& word);
    bool recordAudio(const std::string& word);
    bool soundCard(const std::string& word);
    bool scale(const std::string& word);
};

bool OptionReader::option(const std::string& word) {
    HostOptions& options = parsed.options;
    if (word == "--dir") {
        // chooseKit goes by this flag and then looks no further for a kit.
        options.dirGiven = true;
        return name(word, options.dir);
    }
    if (word == "--kit") return name(word, options.kit);
    if (word == "--script") return name(word, options.script);
    if (word == "--trace-ports") return name(word, options.tracePorts);
    if (word == "--start-time") return startTime(word);
    if (word == "--max-ticks") return maxTicks(word);
    if (word == "--record-audio") return recordAudio(word);
    if (word == "--sound-card") return soundCard(word);
    if (word == "--scale") return scale(word);
    // Options without a value differ only in the field they set, so the chain picks the field, and
    // null stands for an unknown word.
    bool* flag = word == "--headless"     ? &options.headless
                 : word == "--fullscreen" ? &options.fullscreen
                 : word == "--kits"       ? &options.listKits
                 : word == "--help"       ? &options.help
                 : word == "--version"    ? &options.version
                                          : nullptr;
    if (flag == nullptr) return fail("unknown option " + word + " (ketoba --help lists them)");
    *flag = true;
    return true;
}

bool OptionReader::startTime(const std::string& word) {
    std::string text;
    if (!value(word, text)) return false;
    if (!parseClock(text, parsed.options.startSeconds)) return fail("--start-time wants HH:MM:SS, not \"" + text + "\"");
    parsed.options.startTimeGiven = true;
    return true;
}

bool OptionReader::maxTicks(const std::string& word) {
    std::string text;
    if (!value(word, text)) return false;
    std::int64_t n = 0;
    if (!parseWhole(text, n) || n < 0) return fail("--max-ticks wants a whole number of ticks, not \"" + text + "\"");
    // The limit is the tick of the largest clock time that 64 bits hold, so a later one could not
    // be reached.
    if (n > lastTickHeld()) {
        return fail("--max-ticks " + text + " is past the last tick the clock can hold (" +
                    std::to_string(lastTickHeld()) + ")");
    }
    parsed.options.maxTicks = n;
    return true;
}

bool OptionReader::recordAudio(const std::string& word) {
    std::string& file = parsed.options.recordAudio;
    if (!name(word, file)) return false;
    // The ending decides the format, so an unknown one is refused here, while options are read,
    // and not once the run has begun.
    if (!recordingFormatFor(file)) return fail("--record-audio " + file + ": the name must end in .wav, .flac or .w64");
    return true;
}

bool OptionReader::soundCard(const std::string& word) {
    // One word "A220 D1", or the two words as typed without quotes.
    std::string text;
    if (!value(word, text)) return false;
    // A220 and D1 as two words are joined with one space. The next word is taken without a look:
    // --sound-card A220 --headless makes "A220 --headless", which parseCardPlace refuses by its
    // length.
    if (text.find(' ') == std::string::npos && i + 1 < arguments.size()) text += " " + arguments[++i];
    CardPlace place;
    if (!parseCardPlace(text, place)) {
        return fail("--sound-card wants a base A210 to A280 (steps of 10) and a channel D0, D1 or D3, "
                    "as in A220 D1, not \"" + text + "\"");
    }
    parsed.options.soundCard = place;
    return true;
}

bool OptionReader::scale(const std::string& word) {
    std::string text;
    if (!value(word, text)) return false;
    std::int64_t n = 0;
    // The range check also ensures that the cast to int below loses nothing.
    if (!parseWhole(text, n) || n < 1 || n > 16) return fail("--scale wants a whole number from 1 to 16, not \"" + text + "\"");
    parsed.options.scale = static_cast<int>(n);
    return true;
}

}  // namespace

ParsedOptions parseHostOptions(const std::vector<std::string>& arguments) {
    ParsedOptions parsed;
    OptionReader reader{arguments, parsed};
    std::size_t& i = reader.i;
    for (; i < arguments.size(); ++i) {
        const std::string& word = arguments[i];
        if (word == "--") {
            // Steps over the -- itself, so that a song whose name begins with -- can follow it.
            ++i;
            break;
        }
        // The first word without -- ends the host options: in demo.txt --headless both words go to
        // the program.
        if (word.rfind("--", 0) != 0) break;
        if (!reader.option(word)) return parsed;
    }
    // Tested after the loop so that the order of the two does not matter. An empty kit here means
    // --kit was not given, as name refuses an empty word.
    if (parsed.options.dirGiven && !parsed.options.kit.empty()) {
        parsed.error = "--dir and --kit each name the kit: give one of them";
        return parsed;
    }
    // i is at the first unread word, or at the end, which leaves the list empty.
    parsed.options.programWords.assign(arguments.begin() + static_cast<std::ptrdiff_t>(std::min(i, arguments.size())),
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
    // The one word demo.txt gives " demo.txt", and no words give an empty tail. A word with spaces
    // inside is not marked, so it reads like several.
    for (const std::string& word : options.programWords) tail += " " + word;
    return tail;
}

std::string hostUsage() {
    // Names, limits and defaults are repeated here as plain text, so a change to an option has to
    // be made both here and in OptionReader.
    return "usage: ketoba [HOST OPTIONS] [--] [SONG FILE]\n"
           "\n"
           "  --kit NAME               play the kit NAME (ketoba --kits lists them)\n"
           "  --kits                   list the kits and where each one's files are\n"
           "  --dir DIR                play the kit in the folder DIR (data/, default.txt, the songs)\n"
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
           "Without --dir or --kit: the current directory when it holds a kit (data/), else the\n"
           "installed kit \"gm\" (\"ketoba\" where there is no gm). An installed kit is read where\n"
           "it is; your own files for it (an edited default.txt, new songs, whatever the program\n"
           "makes) are in $XDG_DATA_HOME/ketoba/kits/NAME (~/.local/share/ketoba/kits/NAME) and\n"
           "come first. File names in options are taken from the folder you start in; so is a\n"
           "SONG FILE given by a path or found there, else a bare name is the kit's.\n";
}

}  // namespace host
