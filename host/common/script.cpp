/*
 * Reads a script of timed events, one a line, such as "18 key enter". loadScript reads the whole
 * file and parseScript goes through it line by line, checking tick, verb and word count before it
 * stores an event. The first bad line ends the parse with a message naming the file and the line,
 * so a caller must look at error before using the events.
 */
#include "host/common/script.h"

#include <charconv>
#include <fstream>
#include <iterator>
#include <sstream>

#include "machine/key_names.h"

namespace host {

namespace {

std::vector<std::string> wordsOf(const std::string& line) {
    std::istringstream in(line);
    std::vector<std::string> words;
    for (std::string word; in >> word;) words.push_back(word);
    return words;
}

}  // namespace

ParsedScript parseScript(const std::string& text, const std::string& fileName) {
    ParsedScript parsed;
    std::istringstream in(text);
    std::int64_t lastTick = 0;
    int number = 0;
    for (std::string line; std::getline(in, line);) {
        ++number;
        if (!line.empty() && line.back() == '\r') line.pop_back();
        // Returns a copy of the result so far: events from earlier lines stay in it next to the
        // error.
        auto fail = [&](const std::string& what) {
            parsed.error = "script " + fileName + " line " + std::to_string(number) + ": " + what;
            return parsed;
        };
        std::vector<std::string> words = wordsOf(line);
        // Only a # that starts the first word makes a comment; after a complete event it counts as
        // an unexpected word.
        if (words.empty() || words[0][0] == '#') continue;
        ScriptEvent event;
        event.line = number;
        const std::string& tickText = words[0];
        auto [end, problem] = std::from_chars(tickText.data(), tickText.data() + tickText.size(), event.tick);
        // The number must use up the whole word: 12x stops early, -1 parses but is negative, and a
        // value too large sets problem.
        if (problem != std::errc() || end != tickText.data() + tickText.size() || event.tick < 0)
            return fail("\"" + tickText + "\" is not a tick (a whole number from 0 on)");
        // Equal ticks are allowed, so several events can share one tick and keep their order from
        // the file.
        if (event.tick < lastTick)
            return fail("tick " + tickText + " comes before tick " + std::to_string(lastTick) + " of an earlier line");
        if (words.size() < 2) return fail("a tick needs key, shot or dump after it");
        const std::string& verb = words[1];
        if (verb != "key" && verb != "shot" && verb != "dump")
            return fail("\"" + verb + "\" is not key, shot or dump");
        if (words.size() < 3) return fail(verb + " needs " + (verb == "key" ? "a key name" : "a file name"));
        if (words.size() > 3) return fail("unexpected \"" + words[3] + "\" after " + verb + " " + words[2]);
        if (verb == "key") {
            auto key = machine::keyCodeFor(words[2]);
            if (!key) return fail("unknown key \"" + words[2] + "\"");
            event.kind = ScriptEvent::Kind::key;
            event.key = *key;
        } else {
            event.kind = verb == "shot" ? ScriptEvent::Kind::shot : ScriptEvent::Kind::dump;
            event.file = words[2];
        }
        lastTick = event.tick;
        parsed.events.push_back(event);
    }
    return parsed;
}

ParsedScript loadScript(const std::string& path, const std::string& fileName) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        ParsedScript parsed;
        parsed.error = "script " + fileName + ": cannot be read";
        return parsed;
    }
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    return parseScript(text, fileName);
}

}  // namespace host
