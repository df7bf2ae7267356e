// The rules of the house, read off the sources: which folder may include
// which, and how much one host folder holds.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <regex>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

// Set by the build. Folders are searched and includes resolved from here, so the tests do not
// depend on the folder they are started in.
const fs::path source = KETOBA_SOURCE_DIR;

struct Include {
    std::string file;  // relative to the source folder
    std::string named;
};

// Reads the .cpp and .h files below the folder line by line, without preprocessing, so an include
// inside a disabled #if counts too. A folder that does not exist makes the iterator throw, which
// fails the test: when a folder is renamed, the lists below must follow.
std::vector<Include> includesUnder(const std::string& folder) {
    static const std::regex quoted(R"(^\s*#\s*include\s*"([^"]+)\")");
    static const std::regex angled(R"(^\s*#\s*include\s*<([^>]+)>)");
    std::vector<Include> found;
    for (const auto& entry : fs::recursive_directory_iterator(source / folder)) {
        const std::string ext = entry.path().extension().string();
        if (ext != ".cpp" && ext != ".h") continue;
        std::ifstream in(entry.path());
        const std::string file = fs::relative(entry.path(), source).string();
        for (std::string line; std::getline(in, line);) {
            std::smatch m;
            // Either form leaves the bare name in group 1, so #include "pc/machine.h" is stored as
            // pc/machine.h.
            if (std::regex_search(line, m, quoted) || std::regex_search(line, m, angled)) found.push_back({file, m[1]});
        }
    }
    return found;
}

// Compares only at the start of the text. The closing slash in a prefix such as pc/ keeps out a
// sibling whose name merely begins with pc, and a prefix that is a full file name admits that
// file.
bool startsWithAny(const std::string& text, const std::vector<std::string>& prefixes) {
    for (const std::string& prefix : prefixes)
        if (text.rfind(prefix, 0) == 0) return true;
    return false;
}

// A quoted include names a file of the project by its path from the top.
bool ours(const std::string& named) { return fs::exists(source / named); }

TEST(House, EachLayerIncludesOnlyWhatLiesBelowIt) {
    struct Rule {
        const char* folder;
        std::vector<std::string> mayInclude;  // of the project's own files
    };
    // A row covers its folder with all subfolders, and a folder without a row is not checked by
    // this test. program/state may use just one header of program/graphics, which is why that row
    // names a file.
    const Rule rules[] = {
        {"program/graphics", {"program/graphics/", "platform/"}},
        {"program/sound", {"program/sound/", "platform/"}},
        {"program/state", {"program/state/", "program/graphics/sprite.h", "platform/"}},
        {"program/sequencer", {"program/state/", "program/sequencer/", "program/graphics/", "program/sound/", "platform/"}},
        {"program/app", {"program/", "platform/"}},
        {"platform", {"platform/", "pc/"}},
        {"pc", {"pc/"}},
        // What every host shares knows no host of its own.
        {"host/keys", {"host/keys/", "pc/"}},
        {"host/realtime", {"host/realtime/", "pc/"}},
        {"host/outputs", {"host/outputs/", "pc/"}},
        {"host/run", {"host/run/", "host/outputs/", "host/keys/", "pc/", "platform/", "program/"}},
        {"host/headless", {"host/headless/", "host/run/", "host/outputs/", "host/realtime/", "pc/", "platform/"}},
        // How the sound device is opened knows nothing of the window.
        {"host/sdl/device", {"host/sdl/device/"}},
    };
    for (const Rule& rule : rules) {
        for (const Include& include : includesUnder(rule.folder)) {
            // System and library headers are not found from the top of the sources and are passed
            // over, so a project header must be named by its full path for the rule to reach it.
            if (!ours(include.named)) continue;
            EXPECT_TRUE(startsWithAny(include.named, rule.mayInclude)) << include.file << " includes " << include.named;
        }
    }
}

TEST(House, OnlyTheWindowHostKnowsSdl) {
    for (const char* folder : {"program", "platform", "pc", "host/run", "host/outputs", "host/keys", "host/realtime",
                               "host/headless", "host/web"}) {
        for (const Include& include : includesUnder(folder)) {
            // The prefix catches SDL.h as well as names such as SDL2/SDL.h, in quotes or in angle
            // brackets.
            EXPECT_NE(include.named.rfind("SDL", 0), 0u) << include.file << " includes " << include.named;
            EXPECT_NE(include.named.rfind("host/sdl/", 0), 0u) << include.file << " includes " << include.named;
        }
    }
}

TEST(House, NoHostFolderHoldsMoreThanADozenSourceFiles) {
    for (const auto& entry : fs::recursive_directory_iterator(source / "host")) {
        if (!entry.is_directory()) continue;
        int sources = 0;
        // This inner iterator does not descend, so each folder answers for its own .cpp files
        // only. Headers do not count.
        for (const auto& file : fs::directory_iterator(entry.path()))
            if (file.path().extension() == ".cpp") ++sources;
        EXPECT_LE(sources, 12) << fs::relative(entry.path(), source).string();
    }
}

}  // namespace
