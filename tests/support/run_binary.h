// Runs a built program (the real `ketoba`, kitgen) as a child process and
// keeps its exit status and what it wrote to standard output and error.
//
//   auto run = testpc::runProgram(KETOBA_BINARY, {"--headless", "--dir", dir, "--script", "s.txt"});
//   EXPECT_EQ(run.status, 0) << run.err;
#pragma once

#include <string>
#include <vector>

namespace testpc {

struct ProgramRun {
    int status = -1;    // the exit status; -1 when it did not exit normally
    std::string out;
    std::string err;
};

// `startIn`, when given, is the folder it starts in (relative names in its
// options are taken from there); else this process's own.
ProgramRun runProgram(const std::string& path, const std::vector<std::string>& arguments,
                      const std::string& startIn = "");

// A complete kit made by kitgen in a fresh directory below `parent`.
// Returns the kit's directory, or "" when kitgen failed.
std::string makeKit(const std::string& parent);

}  // namespace testpc
