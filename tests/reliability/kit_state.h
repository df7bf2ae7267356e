// A kit made by the real kitgen, copied afresh for each run, and a record
// of every file in it, to tell afterwards what a run changed.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "tests/support/run_binary.h"
#include "tests/support/test_pc.h"

namespace reliability {

using Bytes = std::vector<std::uint8_t>;
namespace fs = std::filesystem;

// In one read: the grown files are 10 MiB, and byte by byte is slow under
// the sanitizers.
inline Bytes readBytes(const fs::path& path) {
    std::ifstream in(path, std::ios::binary | std::ios::ate);
    if (!in) return {};
    Bytes bytes(static_cast<std::size_t>(in.tellg()));
    in.seekg(0);
    in.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    return bytes;
}

inline void writeBytes(const fs::path& path, const Bytes& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

inline void writeText(const fs::path& path, const std::string& text) {
    std::ofstream(path, std::ios::binary | std::ios::trunc) << text;
}

// The kit kitgen makes, once for the test program.
inline const fs::path& madeKit() {
    static testpc::TempDir dir;
    static const std::string kit = testpc::makeKit(dir.path.string());
    static const fs::path path = kit;
    return path;
}

// Every file below `root`, by its path relative to it.
using KitFiles = std::map<std::string, Bytes>;

inline KitFiles filesBelow(const fs::path& root) {
    KitFiles files;
    for (const auto& entry : fs::recursive_directory_iterator(root)) {
        if (entry.is_regular_file()) files[fs::relative(entry.path(), root).generic_string()] = readBytes(entry.path());
    }
    return files;
}

// What changed from `before` to `after`: lines naming each difference.
inline std::vector<std::string> differences(const KitFiles& before, const KitFiles& after) {
    std::vector<std::string> found;
    for (const auto& [name, bytes] : before) {
        auto now = after.find(name);
        if (now == after.end()) found.push_back(name + " is gone");
        else if (now->second != bytes) found.push_back(name + " changed");
    }
    for (const auto& [name, bytes] : after) {
        if (!before.count(name)) found.push_back(name + " appeared with " + std::to_string(bytes.size()) + " bytes");
    }
    return found;
}

// Runs `ketoba --headless` in `kit` with a script and the recordings kept
// in `out`, outside the kit.
struct KitRun {
    testpc::ProgramRun program;
    Bytes dump;
    Bytes audio;
    std::vector<std::string> trace;
};

inline KitRun runKetoba(const fs::path& kit, const fs::path& out, const std::string& script,
                        std::int64_t maxTicks, const std::vector<std::string>& words = {}, bool tracePorts = true) {
    writeText(out / "script.txt", script);
    std::vector<std::string> arguments = {"--dir", kit.string(), "--headless", "--max-ticks", std::to_string(maxTicks),
                                          "--script", (out / "script.txt").string(),
                                          "--record-audio", (out / "audio.wav").string()};
    if (tracePorts) {
        arguments.push_back("--trace-ports");
        arguments.push_back((out / "trace.txt").string());
    }
    arguments.insert(arguments.end(), words.begin(), words.end());
    KitRun run;
    run.program = testpc::runProgram(KETOBA_BINARY, arguments);
    run.dump = readBytes(out / "screen.dump");
    run.audio = readBytes(out / "audio.wav");
    if (tracePorts) {
        std::ifstream in(out / "trace.txt");
        for (std::string line; std::getline(in, line);) run.trace.push_back(line);
    }
    return run;
}

// What a sanitizer leaves on standard error.
inline bool sanitizerSpoke(const std::string& errors) {
    return errors.find("Sanitizer") != std::string::npos || errors.find("runtime error:") != std::string::npos ||
           errors.find("LeakSanitizer") != std::string::npos;
}

}  // namespace reliability
