// Runs a program as a user would start it: in a directory of the test's
// choosing, with HOME and the XDG folders pointed at temporary ones.
//
//   Env env = environmentWith({{"HOME", home}}, {"XDG_DATA_HOME"});
//   Ran run = runIn(emptyDir, installedKetoba, {"--headless", ...}, env);
#pragma once

#include <sys/types.h>

#include <filesystem>
#include <map>
#include <string>
#include <vector>

namespace installtest {

using Env = std::vector<std::string>;

// This process's environment with `set` put in and the names in `removed` left out.
Env environmentWith(const std::map<std::string, std::string>& set, const std::vector<std::string>& removed = {});

struct Ran {
    int status = -1;  // -1 when it did not exit normally
    std::string out;
    std::string err;
};

// `program` is looked up on PATH when it has no slash. With `asUser` the
// child runs as userId() (a user's run when the tests run as root).
Ran runIn(const std::filesystem::path& dir, const std::string& program, const std::vector<std::string>& arguments,
          const Env& environment, bool asUser = false);

// Who a user's run is: "nobody" when the tests run as root, else whoever
// runs them.
uid_t userId();
gid_t userGroup();

// Hands `root` and everything below it to userId() (links themselves,
// never what they point to), so that a user's run may use it.
void giveToUser(const std::filesystem::path& root);

std::string readAll(const std::filesystem::path& path);
// Makes the folders on the way.
void writeAll(const std::filesystem::path& path, const std::string& bytes);

}  // namespace installtest
