// What the DOS file layer costs a headless run of `ketoba` on kits that
// are hard on it: many other files in the kit's folders, and a song whose
// first item is the end marker (it is reopened at every pass) followed by
// a long tail. Prints wall time and the child's peak memory for each.
//
//   bench_kit_files_speed [TICKS] [OTHER FILES]    default 2000 ticks, 20000 files
#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

extern char** environ;

namespace {

namespace fs = std::filesystem;

struct Figure {
    int status = -1;
    double wallSeconds = 0;
    long peakKiB = 0;
};

Figure runOnce(const std::vector<std::string>& arguments) {
    std::vector<char*> argv;
    for (const std::string& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    Figure figure;
    auto start = std::chrono::steady_clock::now();
    pid_t child = 0;
    int status = -1;
    rusage usage{};
    if (posix_spawn(&child, argv[0], &actions, nullptr, argv.data(), environ) == 0) wait4(child, &status, 0, &usage);
    figure.wallSeconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    posix_spawn_file_actions_destroy(&actions);
    figure.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    figure.peakKiB = usage.ru_maxrss;
    return figure;
}

// Best of three for the time; the memory of the same runs at its highest.
Figure measure(const fs::path& kit, const fs::path& script, std::int64_t ticks, const std::vector<std::string>& words) {
    std::vector<std::string> arguments = {KETOBA_BINARY, "--headless", "--dir", kit.string(), "--script",
                                          script.string(), "--max-ticks", std::to_string(ticks), "--"};
    arguments.insert(arguments.end(), words.begin(), words.end());
    Figure best;
    best.wallSeconds = 1e30;
    for (int round = 0; round < 3; ++round) {
        Figure f = runOnce(arguments);
        best.status = f.status;
        best.wallSeconds = std::min(best.wallSeconds, f.wallSeconds);
        best.peakKiB = std::max(best.peakKiB, f.peakKiB);
    }
    return best;
}

void report(const char* name, const Figure& f) {
    std::printf("  %-44s %8.3f s wall  %8ld KiB peak  status %d\n", name, f.wallSeconds, f.peakKiB, f.status);
    std::fflush(stdout);
}

// While `work` runs, a file in `folder` is made and removed again every
// 10 ms, so that the folder's time changes all along.
template <typename Work>
Figure whileChanging(const fs::path& folder, Work work) {
    std::atomic<bool> done{false};
    std::thread toucher([&] {
        for (int i = 0; !done; ++i) {
            const fs::path file = folder / ("touched" + std::to_string(i % 2) + ".dat");
            std::ofstream{file};
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
            fs::remove(file);
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
    });
    Figure figure = work();
    done = true;
    toucher.join();
    return figure;
}

void fill(const fs::path& folder, int count) {
    for (int i = 0; i < count; ++i) std::ofstream(folder / ("other" + std::to_string(i) + ".dat"));
}

}  // namespace

int main(int argc, char** argv) {
    const std::int64_t ticks = argc > 1 ? std::atoll(argv[1]) : 2000;
    const int others = argc > 2 ? std::atoi(argv[2]) : 20000;
    const fs::path scratch = fs::temp_directory_path() / ("ketoba-bench-" + std::to_string(getpid()));
    const fs::path built = fs::path(KETOBA_BUILD_DIR) / "kit";
    if (!fs::exists(built / "data" / "ketoba.bmp")) {
        std::fprintf(stderr, "no kit: build the kit first\n");
        return 1;
    }
    fs::create_directories(scratch);
    auto copyKit = [&](const std::string& name) {
        fs::path kit = scratch / name;
        fs::copy(built, kit, fs::copy_options::recursive);
        return kit;
    };
    const fs::path plain = copyKit("plain");
    const fs::path crowdedTop = copyKit("crowded-top");
    fill(crowdedTop, others);
    const fs::path crowdedData = copyKit("crowded-data");
    fill(crowdedData / "data", others);
    const fs::path songs = copyKit("songs");
    std::ofstream(songs / "short.txt", std::ios::binary) << "-1\r\n";
    std::ofstream(songs / "mebi.txt", std::ios::binary) << "-1\r\n";
    fs::resize_file(songs / "mebi.txt", 1u << 20);
    std::ofstream(songs / "gibi.txt", std::ios::binary) << "-1\r\n";
    fs::resize_file(songs / "gibi.txt", 1ull << 30);
    // A folder just changed: each run starts within a second of it.
    std::printf("%lld ticks, folders changed just before each run:\n", static_cast<long long>(ticks));
    std::fflush(stdout);
    const fs::path early = scratch / "playing-early.txt";
    std::ofstream(early) << "20 key space\n21 key +\n22 key +\n23 key +\n24 key +\n";
    auto justChanged = [&](const fs::path& folder, const fs::path& kit, const std::vector<std::string>& words) {
        Figure best;
        best.wallSeconds = 1e30;
        for (int round = 0; round < 3; ++round) {
            std::ofstream{folder / "changed.dat"};
            Figure f = measure(kit, early, ticks, words);
            best.status = f.status;
            best.wallSeconds = std::min(best.wallSeconds, f.wallSeconds);
            best.peakKiB = std::max(best.peakKiB, f.peakKiB);
            fs::remove(folder / "changed.dat");
        }
        return best;
    };
    report(("arrangement, " + std::to_string(others) + " in data/, just changed").c_str(),
           justChanged(crowdedData / "data", crowdedData, {}));
    report(("arrangement, " + std::to_string(others) + " in data/, changing every 10 ms").c_str(),
           whileChanging(crowdedData / "data", [&] { return measure(crowdedData, early, ticks, {}); }));
    // An end-marker song is looked up again at every pass.
    std::ofstream(crowdedTop / "ender.txt", std::ios::binary) << "-1\r\n";
    report(("end-marker song, " + std::to_string(others) + " in the kit, just changed").c_str(),
           justChanged(crowdedTop, crowdedTop, {"ender.txt"}));
    report(("end-marker song, " + std::to_string(others) + " in the kit, changing every 10 ms").c_str(),
           whileChanging(crowdedTop, [&] { return measure(crowdedTop, early, ticks, {"ender.txt"}); }));

    // Listings read well after a folder's last change are complete at once.
    sleep(3);

    const fs::path playing = scratch / "playing.txt";
    if (fs::exists(playing)) fs::remove(playing);
    // The arrangement, at a step every 2 ticks: a wave file opened at each.
    std::ofstream(playing) << "20 key space\n21 key +\n22 key +\n23 key +\n24 key +\n";
    const fs::path nothing = scratch / "nothing.txt";
    std::ofstream(nothing) << "# the song plays from the command line\n";

    std::printf("%lld ticks, best of 3 runs:\n", static_cast<long long>(ticks));
    std::fflush(stdout);
    report("arrangement, plain kit", measure(plain, playing, ticks, {}));
    report(("arrangement, " + std::to_string(others) + " other files in the kit").c_str(),
           measure(crowdedTop, playing, ticks, {}));
    report(("arrangement, " + std::to_string(others) + " other files in data/").c_str(),
           measure(crowdedData, playing, ticks, {}));
    report("DEMO.TXT (any case), plain kit", measure(plain, nothing, ticks, {"demo.txt"}));
    report(("DEMO.TXT (any case), " + std::to_string(others) + " other files").c_str(),
           measure(crowdedTop, nothing, ticks, {"demo.txt"}));

    const std::int64_t songTicks = std::min<std::int64_t>(ticks, 200);
    std::printf("end-marker songs, reopened at every pass, %lld ticks:\n", static_cast<long long>(songTicks));
    report("song of 4 bytes", measure(songs, nothing, songTicks, {"short.txt"}));
    report("song of 1 MiB", measure(songs, nothing, songTicks, {"mebi.txt"}));
    report("song of 1 GiB (sparse)", measure(songs, nothing, songTicks, {"gibi.txt"}));
    fs::remove_all(scratch);
    return 0;
}
