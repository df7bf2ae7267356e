/*
 * Reads a script file and turns its lines, each a tick, a verb and one argument, into events.
 * loadScript limits what is read and hands the text to parseScript; both stop at the first problem
 * and describe it in `error`. Events keep the order of their lines, and their ticks never go back.
 */
#include "host/run/script.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cstring>
#include <sstream>

#include "host/keys/script_keys.h"
#include "host/run/options.h"

namespace host {

namespace {

// Any run of blanks separates words, so a blank line gives none.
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
        // Returns a copy of `parsed`, in which events from earlier lines remain; `error` must be
        // looked at before they are used.
        auto fail = [&](const std::string& what) {
            parsed.error = "script " + fileName + " line " + std::to_string(number) + ": " + what;
            return parsed;
        };
        if (line.size() > scriptMostLine)
            return fail("longer than " + std::to_string(scriptMostLine) + " bytes");
        std::vector<std::string> words = wordsOf(line);
        // Only a first word can begin a comment: a '#' after a complete event is refused as an
        // unexpected word.
        if (words.empty() || words[0][0] == '#') continue;
        ScriptEvent event;
        event.line = number;
        const std::string& tickText = words[0];
        auto [end, problem] = std::from_chars(tickText.data(), tickText.data() + tickText.size(), event.tick);
        // from_chars stops at the first character that does not fit, so "12x" leaves `end` before
        // the x and is refused. A number too large for 64 bits sets `problem`.
        if (problem != std::errc() || end != tickText.data() + tickText.size() || event.tick < 0)
            return fail("\"" + tickText + "\" is not a tick (a whole number from 0 on)");
        if (event.tick > lastTickHeld())
            return fail("tick " + tickText + " is past the last tick the clock can hold (" +
                        std::to_string(lastTickHeld()) + ")");
        // Equal ticks pass, so several events may share one tick.
        if (event.tick < lastTick)
            return fail("tick " + tickText + " comes before tick " + std::to_string(lastTick) + " of an earlier line");
        if (words.size() < 2) return fail("a tick needs key, shot or dump after it");
        const std::string& verb = words[1];
        if (verb != "key" && verb != "shot" && verb != "dump")
            return fail("\"" + verb + "\" is not key, shot or dump");
        if (words.size() < 3) return fail(verb + " needs " + (verb == "key" ? "a key name" : "a file name"));
        if (words.size() > 3) return fail("unexpected \"" + words[3] + "\" after " + verb + " " + words[2]);
        if (verb == "key") {
            auto key = host::keyCodeFor(words[2]);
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
    ParsedScript parsed;
    auto fail = [&](const std::string& why) {
        parsed.error = "script " + fileName + ": " + why;
        return parsed;
    };
    // O_NOCTTY keeps a terminal named as the script from becoming the controlling one.
    const int descriptor = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY);
    if (descriptor < 0) return fail("cannot be read (" + std::string(std::strerror(errno)) + ")");
    struct stat status {};
    // A folder can be opened for reading, so it has to be told apart here. fstat asks about the
    // very file that was opened.
    if (fstat(descriptor, &status) == 0 && S_ISDIR(status.st_mode)) {
        ::close(descriptor);
        return fail("is a folder, not a file");
    }
    // Read in blocks and only so far: a device or pipe may never end.
    std::string text;
    char block[1 << 16];
    for (;;) {
        const ssize_t n = ::read(descriptor, block, sizeof block);
        // A signal may interrupt the read before any byte arrives; it is simply tried again.
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            // Saved first, because close may change errno.
            const int error = errno;
            ::close(descriptor);
            return fail("cannot be read (" + std::string(std::strerror(error)) + ")");
        }
        if (n == 0) break;
        // Tested before the block is added, so `text` stays within the limit. The shift by 20
        // turns bytes into MiB: 1048576 gives 1.
        if (text.size() + static_cast<std::size_t>(n) > scriptMostBytes) {
            ::close(descriptor);
            return fail("longer than " + std::to_string(scriptMostBytes >> 20) + " MiB");
        }
        text.append(block, static_cast<std::size_t>(n));
    }
    ::close(descriptor);
    return parseScript(text, fileName);
}

}  // namespace host
