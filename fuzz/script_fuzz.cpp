// Any script text: parsed, and what it accepts is in tick order.
#include <cstddef>
#include <cstdint>
#include <string>

#include "fuzz/fuzz_pc.h"
#include "host/run/options.h"
#include "host/run/script.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    const host::ParsedScript parsed = host::parseScript(text, "fuzz.txt");
    // Refused text ends here, with its events unread.
    if (!parsed.error.empty()) return 0;
    // Starting from 0 also rejects a negative first tick. Equal neighbours pass, so ticks 5, 5, 9
    // are accepted but 5, 4 stops the run.
    std::int64_t last = 0;
    for (const host::ScriptEvent& event : parsed.events) {
        fuzzpc::check(event.tick >= last, "ticks never decrease");
        fuzzpc::check(event.tick <= host::lastTickHeld(), "every tick fits the machine's clock");
        fuzzpc::check(event.line > 0, "each event has its line");
        // A key event may leave its file empty; an event of another kind must name one.
        fuzzpc::check(event.kind == host::ScriptEvent::Kind::key || !event.file.empty(), "shots and dumps name a file");
        last = event.tick;
    }
    return 0;
}
