/*
 * Runs a program in a forked child whose standard output and error go to files in a temporary
 * directory, then waits for it and reads both files back. Making a kit is one such run of the
 * generator.
 */
#include "tests/support/run_binary.h"

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>

#include "tests/support/test_pc.h"

namespace testpc {

namespace {

std::string contentsOf(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

}  // namespace

ProgramRun runProgram(const std::string& path, const std::vector<std::string>& arguments, const std::string& startIn) {
    TempDir capture;
    std::string outPath = (capture.path / "out").string();
    std::string errPath = (capture.path / "err").string();
    ProgramRun run;
    pid_t child = fork();
    if (child == 0) {
        int out = open(outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        int err = open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        dup2(out, 1);
        dup2(err, 2);
        // The capture files are already open here. A relative program path is looked up after this
        // change, so from the new folder.
        if (!startIn.empty() && chdir(startIn.c_str()) != 0) _exit(127);
        std::vector<char*> argv;
        argv.push_back(const_cast<char*>(path.c_str()));
        for (const std::string& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
        argv.push_back(nullptr);
        execv(path.c_str(), argv.data());
        // Reached only when execv fails; _exit skips the exit handlers and stdio buffers copied
        // from the parent.
        _exit(127);
    }
    int status = 0;
    // A failed fork or a child ended by a signal leaves the status at -1.
    if (child > 0 && waitpid(child, &status, 0) == child && WIFEXITED(status)) run.status = WEXITSTATUS(status);
    run.out = contentsOf(outPath);
    run.err = contentsOf(errPath);
    return run;
}

std::string makeKit(const std::string& parent) {
#ifdef KETOBA_KITGEN
    std::string kit = parent + "/kit";
    ProgramRun run = runProgram(KETOBA_KITGEN, {kit});
    return run.status == 0 ? kit : "";
#else
    (void)parent;
    return "";
#endif
}

}  // namespace testpc
