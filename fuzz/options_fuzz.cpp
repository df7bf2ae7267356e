// Any command line: the words are the input split at zero bytes.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "fuzz/fuzz_pc.h"
#include "host/run/options.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::vector<std::string> words;
    std::string word;
    // A zero byte closes a word even when it is empty, while the tail counts only if it has bytes:
    // a, 0, 0, b gives "a", "" and "b", but a, 0 gives just "a".
    for (std::size_t k = 0; k < size; ++k) {
        if (data[k] == 0) {
            words.push_back(word);
            word.clear();
        } else {
            word += static_cast<char>(data[k]);
        }
    }
    if (!word.empty()) words.push_back(word);

    const host::ParsedOptions parsed = host::parseHostOptions(words);
    // A refused line is an ordinary outcome; the ranges below are required only of accepted ones.
    if (!parsed.error.empty()) return 0;
    const host::HostOptions& options = parsed.options;
    fuzzpc::check(options.scale >= 1 && options.scale <= 16, "scale 1 to 16");
    fuzzpc::check(options.startSeconds >= 0 && options.startSeconds < 24 * 3600, "a time of day");
    fuzzpc::check(!options.maxTicks || (*options.maxTicks >= 0 && *options.maxTicks <= host::lastTickHeld()),
                  "ticks from 0 to the last the clock holds");
    fuzzpc::check(options.programWords.size() <= words.size(), "the program's words come from the line");
    // The result is dropped: the call is here so that a crash while building the tail shows.
    host::commandTailOf(options);
    return 0;
}
