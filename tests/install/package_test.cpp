// The .deb that CPack makes of the build, its manual pages and its menu
// entry, checked with Debian's own tools.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <sstream>
#include <string>

#include "tests/install/run_elsewhere.h"
#include "tests/support/test_pc.h"

namespace {

namespace fs = std::filesystem;
using installtest::environmentWith;
using installtest::Ran;
using installtest::runIn;

bool onPath(const std::string& program) {
    return runIn("/", "sh", {"-c", "command -v " + program}, environmentWith({})).status == 0;
}

TEST(Package, TheDebHoldsTheInstallUnderUsrAndDependsOnWhatTheProgramsLink) {
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "the package is checked in the plain build";
#endif
    for (const char* tool : {"cpack", "dpkg-deb", "dpkg-shlibdeps"})
        if (!onPath(tool)) GTEST_SKIP() << tool << " is not installed";
    testpc::TempDir out;
    const installtest::Env env = environmentWith({});
    const Ran made = runIn(KETOBA_BUILD_DIR, "cpack", {"--config", "CPackConfig.cmake", "-B", out.path.string()}, env);
    ASSERT_EQ(made.status, 0) << made.out << made.err;
    fs::path deb;
    for (const auto& entry : fs::directory_iterator(out.path))
        if (entry.path().extension() == ".deb") deb = entry.path();
    ASSERT_FALSE(deb.empty()) << made.out;

    const Ran contents = runIn(out.path, "dpkg-deb", {"-c", deb.string()}, env);
    ASSERT_EQ(contents.status, 0) << contents.err;
    for (const char* file :
         {" ./usr/bin/ketoba\n", " ./usr/bin/kitgen\n", " ./usr/share/ketoba/kit/data/ketoba.bmp\n",
          " ./usr/share/ketoba/kit/data/snare03.wav\n", " ./usr/share/ketoba/kit/default.txt\n",
          " ./usr/share/ketoba/kit/demo.txt\n", " ./usr/share/ketoba/kit/tomfill.txt\n",
          " ./usr/share/man/man6/ketoba.6.gz\n", " ./usr/share/man/man1/kitgen.1.gz\n",
          " ./usr/share/applications/ketoba.desktop\n", " ./usr/share/icons/hicolor/32x32/apps/ketoba.png\n",
          " ./usr/share/icons/hicolor/256x256/apps/ketoba.png\n", " ./usr/share/doc/ketoba/copyright\n",
          " ./usr/share/doc/ketoba/changelog.gz\n", " ./usr/share/doc/ketoba/README.md\n"})
        EXPECT_NE(contents.out.find(file), std::string::npos) << file;
    std::istringstream entries(contents.out);
    for (std::string line; std::getline(entries, line);)
        EXPECT_NE(line.find(" root/root "), std::string::npos) << "owned by root: " << line;
    EXPECT_EQ(contents.out.find("/kit/ketoba-"), std::string::npos) << "no screenshot of a run";

    auto field = [&](const std::string& name) {
        const Ran ran = runIn(out.path, "dpkg-deb", {"-f", deb.string(), name}, env);
        return ran.out;
    };
    EXPECT_EQ(field("Package"), "ketoba\n");
    EXPECT_EQ(field("Section"), "sound\n");
    EXPECT_NE(field("Maintainer").find("<"), std::string::npos);
    EXPECT_NE(field("Description").find("\n "), std::string::npos) << "a long description too";
    const std::string depends = field("Depends");
    for (const char* library : {"libsdl2-2.0-0 (", "libpng16-16 (", "libc6 (", "libstdc++6 ("})
        EXPECT_NE(depends.find(library), std::string::npos) << depends;

    // Unpacked as dpkg would under /usr, the program finds its kit.
    const fs::path root = out.path / "root";
    ASSERT_EQ(runIn(out.path, "dpkg-deb", {"-x", deb.string(), root.string()}, env).status, 0);
    fs::create_directories(out.path / "start");
    const Ran first = runIn(out.path / "start", (root / "usr/bin/ketoba").string(),
                            {"--headless", "--max-ticks", "200"},
                            environmentWith({{"HOME", out.path.string()}, {"XDG_DATA_HOME", (out.path / "xdg").string()}}));
    EXPECT_EQ(first.status, 3) << first.err;  // it ran until --max-ticks stopped it
    EXPECT_NE(first.out.find("copied from " + (root / "usr/share/ketoba/kit").string()), std::string::npos) << first.out;

    if (!onPath("lintian")) GTEST_SKIP() << "lintian is not installed";
    const Ran lint = runIn(out.path, "lintian", {"--tag-display-limit", "0", deb.string()}, env);
    std::istringstream lines(lint.out);
    for (std::string line; std::getline(lines, line);) {
        EXPECT_NE(line.rfind("E: ", 0), 0u) << line;
        if (line.rfind("W: ", 0) == 0) std::printf("lintian: %s\n", line.c_str());
    }
    EXPECT_NE(lint.status, 2) << lint.err;  // lintian itself failed
}

TEST(Package, ManualPagesRenderWithoutWarnings) {
    if (!onPath("man") || !onPath("groff")) GTEST_SKIP() << "man or groff is not installed";
    const installtest::Env env = environmentWith({{"LC_ALL", "C.UTF-8"}, {"MANROFFSEQ", ""}, {"MANWIDTH", "80"}});
    struct Page {
        const char* file;
        std::vector<const char*> sections;
    };
    const Page pages[] = {
        {"docs/ketoba.6",
         {"SYNOPSIS", "KEYS", "OPTIONS", "SCRIPTS", "EXIT STATUS", "ENVIRONMENT", "BLASTER", "FILES", "XDG_DATA_HOME"}},
        {"docs/kitgen.1", {"SYNOPSIS", "EXIT STATUS"}},
    };
    for (const Page& page : pages) {
        const std::string path = std::string(KETOBA_SOURCE_DIR) + "/" + page.file;
        const Ran troff = runIn("/", "man", {"--warnings", "-E", "UTF-8", "-l", "-Tutf8", "-Z", path}, env);
        EXPECT_EQ(troff.status, 0) << page.file;
        EXPECT_EQ(troff.err, "") << page.file;
        const Ran strict = runIn("/", "groff", {"-ww", "-z", "-man", "-Tutf8", path}, env);
        EXPECT_EQ(strict.status, 0) << page.file;
        EXPECT_EQ(strict.err, "") << page.file;
        const Ran text = runIn("/", "man", {"-l", path}, env);
        for (const char* section : page.sections) EXPECT_NE(text.out.find(section), std::string::npos) << section;
    }
}

TEST(Package, TheMenuEntryIsValid) {
    if (!onPath("desktop-file-validate")) GTEST_SKIP() << "desktop-file-validate is not installed";
    const std::string path = std::string(KETOBA_SOURCE_DIR) + "/docs/ketoba.desktop";
    const Ran run = runIn("/", "desktop-file-validate", {path}, environmentWith({}));
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.out + run.err, "") << "not even a hint";
    const std::string entry = installtest::readAll(path);
    for (const char* line : {"\nCategories=AudioVideo;Audio;\n", "\nGenericName=Drum machine\n", "\nIcon=ketoba\n",
                             "\nExec=ketoba\n"})
        EXPECT_NE(entry.find(line), std::string::npos) << line;
}

}  // namespace
