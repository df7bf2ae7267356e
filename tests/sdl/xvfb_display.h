// A private X server (Xvfb) for window tests and benchmarks, and child
// processes run against it.
#pragma once

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

extern char** environ;

namespace sdltest {

// A whole file's bytes; empty when it cannot be read.
inline std::string readAll(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

inline bool onPath(const std::string& program) {
    const char* path = std::getenv("PATH");
    if (path == nullptr) return false;
    std::string all = path;
    std::size_t start = 0;
    while (start <= all.size()) {
        const std::size_t end = std::min(all.find(':', start), all.size());
        const std::filesystem::path candidate = std::filesystem::path(all.substr(start, end - start)) / program;
        if (access(candidate.c_str(), X_OK) == 0) return true;
        start = end + 1;
    }
    return false;
}

// The process environment with some variables set and some removed.
inline std::vector<std::string> environmentWith(const std::vector<std::string>& set,
                                                const std::vector<std::string>& removed = {}) {
    std::vector<std::string> out;
    for (char** e = environ; *e != nullptr; ++e) {
        const std::string entry = *e;
        const std::string name = entry.substr(0, entry.find('='));
        bool drop = false;
        for (const std::string& r : removed) drop = drop || r == name;
        for (const std::string& s : set) drop = drop || s.substr(0, s.find('=')) == name;
        if (!drop) out.push_back(entry);
    }
    out.insert(out.end(), set.begin(), set.end());
    return out;
}

struct Child {
    pid_t pid = -1;
    int outFd = -1;  // standard output and error, when captured
    int endSignal = SIGKILL;  // what ends it if it still runs at the end

    // Starts `program` (searched on PATH) with `arguments` and `environment`.
    bool start(const std::string& program, const std::vector<std::string>& arguments,
               const std::vector<std::string>& environment, bool capture) {
        std::vector<char*> argv;
        std::string name = program;
        argv.push_back(name.data());
        std::vector<std::string> args = arguments;
        for (std::string& a : args) argv.push_back(a.data());
        argv.push_back(nullptr);
        std::vector<std::string> env = environment;
        std::vector<char*> envp;
        for (std::string& e : env) envp.push_back(e.data());
        envp.push_back(nullptr);

        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        int pipeFds[2] = {-1, -1};
        if (capture && pipe(pipeFds) == 0) {
            posix_spawn_file_actions_adddup2(&actions, pipeFds[1], 1);
            posix_spawn_file_actions_adddup2(&actions, pipeFds[1], 2);
            posix_spawn_file_actions_addclose(&actions, pipeFds[0]);
        } else {
            posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
            posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
        }
        const int failed = posix_spawnp(&pid, program.c_str(), &actions, nullptr, argv.data(), envp.data());
        posix_spawn_file_actions_destroy(&actions);
        if (pipeFds[1] >= 0) close(pipeFds[1]);
        outFd = pipeFds[0];
        if (failed != 0) pid = -1;
        return failed == 0;
    }

    // The exit status once the child has ended within `timeout`; -1 when it
    // was ended by a signal; nothing when it still runs.
    std::optional<int> wait(std::chrono::milliseconds timeout) {
        const auto until = std::chrono::steady_clock::now() + timeout;
        while (pid > 0) {
            int status = 0;
            const pid_t done = waitpid(pid, &status, WNOHANG);
            if (done == pid) {
                pid = -1;
                return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
            }
            if (std::chrono::steady_clock::now() >= until) return std::nullopt;
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        return std::nullopt;
    }

    // Everything the child wrote, once it has closed its output.
    std::string output() {
        std::string text;
        if (outFd < 0) return text;
        char buffer[4096];
        ssize_t n;
        while ((n = read(outFd, buffer, sizeof buffer)) > 0) text.append(buffer, static_cast<std::size_t>(n));
        return text;
    }

    ~Child() {
        if (pid > 0) {
            kill(pid, endSignal);
            waitpid(pid, nullptr, 0);
        }
        if (outFd >= 0) close(outFd);
    }
};

// Runs a short command to its end: its status and output.
struct Ran {
    int status = -1;
    std::string out;
};
inline Ran runToEnd(const std::string& program, const std::vector<std::string>& arguments,
                    const std::vector<std::string>& environment) {
    Child child;
    Ran ran;
    if (!child.start(program, arguments, environment, true)) return ran;
    ran.out = child.output();
    ran.status = child.wait(std::chrono::seconds(60)).value_or(-1);
    return ran;
}

// Asks window `window` on `display` to close as a window manager does
// (WM_DELETE_WINDOW).
bool askToClose(const std::string& display, unsigned long window);

struct XvfbDisplay {
    XvfbDisplay() { server.endSignal = SIGTERM; }  // so it removes its lock file
    Child server;
    std::string display;  // ":N"
    std::string problem;

    bool start() {
        if (!onPath("Xvfb")) {
            problem = "Xvfb is not installed";
            return false;
        }
        int fds[2];
        if (pipe(fds) != 0) {
            problem = "no pipe";
            return false;
        }
        // Xvfb picks a free display itself and writes its number when ready.
        const bool started = server.start(
            "Xvfb", {"-displayfd", std::to_string(fds[1]), "-screen", "0", "1280x1024x24", "-nolisten", "tcp"},
            environmentWith({}), false);
        close(fds[1]);
        if (!started) {
            close(fds[0]);
            problem = "Xvfb did not start";
            return false;
        }
        std::string number;
        pollfd ready{fds[0], POLLIN, 0};
        while (poll(&ready, 1, 15000) > 0) {
            char c;
            if (read(fds[0], &c, 1) != 1 || c == '\n') break;
            number += c;
        }
        close(fds[0]);
        if (number.empty()) {
            problem = "Xvfb gave no display number";
            return false;
        }
        display = ":" + number;
        return true;
    }
};

}  // namespace sdltest
