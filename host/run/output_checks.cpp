#include "host/run/output_checks.h"

#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <optional>

#include "host/run/machine_setup.h"

namespace fs = std::filesystem;

namespace host {

namespace {

bool sameName(const std::string& a, const std::string& b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
           });
}

bool samePath(const fs::path& a, const fs::path& b) {
    auto x = a.begin(), y = b.begin();
    for (; x != a.end() && y != b.end(); ++x, ++y)
        if (!sameName(x->string(), y->string())) return false;
    return x == a.end() && y == b.end();
}

fs::path settled(const fs::path& path) {
    std::error_code error;
    fs::path real = fs::weakly_canonical(path, error);
    return error ? path.lexically_normal() : real;
}

// The song file named on the command line, as the program will look it up.
std::optional<fs::path> songNamed(const HostOptions& options) {
    std::string tail = commandTailOf(options);
    tail.erase(0, tail.find_first_not_of(' '));
    if (tail.empty()) return std::nullopt;
    std::replace(tail.begin(), tail.end(), '\\', '/');
    return fs::path(tail).lexically_normal();
}

struct Checker {
    const HostOptions& options;
    fs::path kit;
    std::vector<fs::path> readFiles;   // beside data/, which is read whole
    std::string workingDirectory;
    struct Taken {
        fs::path target;
        std::string what;
        bool picture;  // a script's pictures may follow one another in a file
    };
    std::vector<Taken> taken;

    // Why `target` may not be written, or "".
    std::string refusal(const fs::path& target) const {
        const fs::path inKit = target.lexically_relative(kit);
        if (!inKit.empty() && *inKit.begin() != "..") {
            if (sameName(inKit.begin()->string(), "data")) return "the kit's data/ folder is the program's own";
            for (const fs::path& read : readFiles)
                if (samePath(inKit, read.lexically_relative(kit))) return "the program reads that file";
        }
        std::error_code error;
        if (fs::exists(target, error)) {
            for (const fs::path& read : readFiles)
                if (fs::equivalent(target, read, error)) return "the program reads that file";
            for (const fs::directory_entry& entry : fs::directory_iterator(kit / "data", error))
                if (fs::equivalent(target, entry.path(), error)) return "the program reads that file";
        }
        return "";
    }

    std::string check(const std::string& what, const std::string& name, bool picture) {
        const fs::path path = fs::path(hostPath(workingDirectory, name)).lexically_normal();
        const fs::path folder = path.parent_path();
        std::error_code error;
        if (!fs::is_directory(folder, error)) return what + ": there is no folder " + folder.string();
        if (access(folder.c_str(), W_OK | X_OK) != 0) return what + ": the folder " + folder.string() + " is not writable";
        if (fs::is_directory(path, error)) return what + ": is a folder";
        const fs::path target = settled(path);
        if (std::string why = refusal(target); !why.empty()) return what + ": " + why + "; choose another name";
        for (const Taken& other : taken)
            if (other.target == target && !(picture && other.picture)) return what + ": " + other.what + " writes that file too";
        taken.push_back({target, what, picture});
        return "";
    }
};

}  // namespace

std::string checkOutputs(const HostOptions& options, const std::string& workingDirectory,
                         const std::vector<ScriptEvent>& script) {
    Checker checker{options, settled(workingDirectory), {}, workingDirectory, {}};
    for (const char* name : {"default.txt", "demo.txt"}) checker.readFiles.push_back(checker.kit / name);
    // Any song of the kit may be named on a later run, and an item of -1 rereads it.
    std::error_code error;
    for (const fs::directory_entry& entry : fs::directory_iterator(checker.kit, error)) {
        std::string extension = entry.path().extension().string();
        for (char& c : extension) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        if (extension == ".txt" && entry.is_regular_file(error)) checker.readFiles.push_back(settled(entry.path()));
    }
    if (std::optional<fs::path> song = songNamed(options)) checker.readFiles.push_back(settled(checker.kit / *song));
    if (!options.script.empty()) checker.readFiles.push_back(settled(hostPath(workingDirectory, options.script)));

    struct Output {
        std::string what, name;
        bool picture;
    };
    std::vector<Output> outputs;
    if (!options.recordAudio.empty()) outputs.push_back({"--record-audio " + options.recordAudio, options.recordAudio, false});
    if (!options.tracePorts.empty()) outputs.push_back({"--trace-ports " + options.tracePorts, options.tracePorts, false});
    for (const ScriptEvent& event : script) {
        if (event.kind == ScriptEvent::Kind::key) continue;
        outputs.push_back({"script " + options.script + " line " + std::to_string(event.line) + ": " +
                               (event.kind == ScriptEvent::Kind::shot ? "shot " : "dump ") + event.file,
                           event.file, true});
    }
    for (const Output& output : outputs)
        if (std::string problem = checker.check(output.what, output.name, output.picture); !problem.empty()) return problem;
    return "";
}

}  // namespace host
