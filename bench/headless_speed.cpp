// How many times faster than real time a headless run of `ketoba` goes,
// with the transport paused and with it playing. Runs the real binary on
// a kit (the build's kit, or one kitgen makes) and prints the figures.
//
//   bench_headless_speed [TICKS]      default 20000 ticks, about 18 minutes
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "pc/pit_clock.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;

int runQuietly(const std::vector<std::string>& arguments) {
    std::vector<char*> argv;
    for (const std::string& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    pid_t child = 0;
    int status = -1;
    if (posix_spawn(&child, argv[0], &actions, nullptr, argv.data(), environ) == 0) waitpid(child, &status, 0);
    posix_spawn_file_actions_destroy(&actions);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

std::string findKit(const fs::path& scratch) {
    fs::path built = fs::path(KETOBA_BUILD_DIR) / "kit";
    if (fs::exists(built / "data" / "ketoba.bmp")) return built.string();
    fs::path kit = scratch / "kit";
    if (runQuietly({(fs::path(KETOBA_BUILD_DIR) / "kitgen").string(), kit.string()}) == 0) return kit.string();
    return "";
}

struct Figure {
    double wallSeconds;
    double machineSeconds;
};

// Best of three: the figure least disturbed by whatever else the machine does.
Figure measure(const std::string& kit, const std::string& script, std::int64_t endTick) {
    Figure best{1e30, 0};
    for (int round = 0; round < 3; ++round) {
        auto start = std::chrono::steady_clock::now();
        int status = runQuietly({KETOBA_BINARY, "--headless", "--dir", kit, "--script", script, "--max-ticks",
                                 std::to_string(endTick)});
        double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        if (status != 3) {
            std::fprintf(stderr, "ketoba ended with status %d before tick %lld\n", status, static_cast<long long>(endTick));
            std::exit(1);
        }
        best.wallSeconds = std::min(best.wallSeconds, wall);
    }
    best.machineSeconds = static_cast<double>(pc::tickTime(endTick)) / 1e9;
    return best;
}

}  // namespace

int main(int argc, char** argv) {
    std::int64_t ticks = argc > 1 ? std::atoll(argv[1]) : 20000;
    fs::path scratch = fs::temp_directory_path() / ("ketoba-bench-" + std::to_string(getpid()));
    fs::create_directories(scratch);
    std::string kit = findKit(scratch);
    if (kit.empty()) {
        std::fprintf(stderr, "no kit: build the kit or kitgen first\n");
        return 1;
    }
    fs::path paused = scratch / "paused.txt";
    fs::path playing = scratch / "playing.txt";
    std::ofstream(paused) << "# nothing pressed: the main loop spins paused\n";
    // Tempo up to a step every 2 ticks, so that hits (a wave file read and a
    // DMA transfer each) come often.
    std::ofstream(playing) << "5 key space\n6 key +\n7 key +\n8 key +\n9 key +\n";

    std::printf("headless speed over %lld ticks (%.1f s of machine time), best of 3 runs:\n",
                static_cast<long long>(ticks), static_cast<double>(pc::tickTime(ticks)) / 1e9);
    std::fflush(stdout);
    for (auto [name, script] : {std::pair{"paused", paused}, std::pair{"playing", playing}}) {
        Figure f = measure(kit, script.string(), ticks);
        std::printf("  %-8s %8.3f s wall  %8.0fx real time\n", name, f.wallSeconds, f.machineSeconds / f.wallSeconds);
        std::fflush(stdout);
    }
    fs::remove_all(scratch);
    return 0;
}
