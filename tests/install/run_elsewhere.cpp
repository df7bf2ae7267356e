/*
 * Starts programs in a chosen folder and environment and collects their status, output and errors.
 * A caller builds the environment first, then runIn forks, sends both streams to temporary files
 * and reads them back once the child has ended. When the tests run as root, a run can take a
 * lesser user's identity, and files it needs must be handed over beforehand.
 */
#include "tests/install/run_elsewhere.h"

#include <fcntl.h>
#include <grp.h>
#include <pwd.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <iterator>

#include "tests/support/test_pc.h"

extern char** environ;

namespace installtest {

// Inherited entries with a name in set are dropped before the new ones are added, so no name
// appears twice. A name in both set and removed ends up set.
Env environmentWith(const std::map<std::string, std::string>& set, const std::vector<std::string>& removed) {
    Env out;
    for (char** entry = environ; *entry != nullptr; ++entry) {
        const std::string text = *entry;
        const std::string name = text.substr(0, text.find('='));
        bool drop = set.count(name) > 0;
        for (const std::string& r : removed) drop = drop || r == name;
        if (!drop) out.push_back(text);
    }
    for (const auto& [name, value] : set) out.push_back(name + "=" + value);
    return out;
}

uid_t userId() {
    // Only root can change identity, so anyone else stays as they are. 65534 is the customary id
    // of nobody.
    if (geteuid() != 0) return geteuid();
    const passwd* nobody = getpwnam("nobody");
    return nobody ? nobody->pw_uid : 65534;
}

gid_t userGroup() {
    if (geteuid() != 0) return getegid();
    const passwd* nobody = getpwnam("nobody");
    return nobody ? nobody->pw_gid : 65534;
}

void giveToUser(const std::filesystem::path& root) {
    if (geteuid() != 0) return;
    // The walk below covers only what lies under root, so root itself is changed first.
    lchown(root.c_str(), userId(), userGroup());
    std::error_code error;
    for (std::filesystem::recursive_directory_iterator it(root, error), end; !error && it != end; it.increment(error))
        lchown(it->path().c_str(), userId(), userGroup());
}

Ran runIn(const std::filesystem::path& dir, const std::string& program, const std::vector<std::string>& arguments,
          const Env& environment, bool asUser) {
    testpc::TempDir capture;
    const std::string outPath = (capture.path / "out").string();
    const std::string errPath = (capture.path / "err").string();
    // argv and envp borrow the callers' strings, which outlive the fork, and both must end with a
    // null pointer.
    std::vector<char*> argv{const_cast<char*>(program.c_str())};
    for (const std::string& a : arguments) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    std::vector<char*> envp;
    for (const std::string& e : environment) envp.push_back(const_cast<char*>(e.c_str()));
    envp.push_back(nullptr);

    Ran ran;
    const pid_t child = fork();
    if (child == 0) {
        // Opened before the identity changes, while the capture folder is still writable for the
        // child.
        const int out = open(outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        const int err = open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        dup2(out, 1);
        dup2(err, 2);
        // The order matters: after setuid the process may no longer change its groups.
        if (asUser && geteuid() == 0 &&
            (setgroups(0, nullptr) != 0 || setgid(userGroup()) != 0 || setuid(userId()) != 0))
            _exit(125);
        if (chdir(dir.c_str()) != 0) _exit(126);
        execvpe(program.c_str(), argv.data(), envp.data());
        _exit(127);
    }
    int status = 0;
    // A child killed by a signal leaves status at -1.
    if (child > 0 && waitpid(child, &status, 0) == child && WIFEXITED(status)) ran.status = WEXITSTATUS(status);
    ran.out = readAll(outPath);
    ran.err = readAll(errPath);
    return ran;
}

std::string readAll(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void writeAll(const std::filesystem::path& path, const std::string& bytes) {
    std::filesystem::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << bytes;
}

}  // namespace installtest
