// The .deb that CPack makes of the build, and what it installs: manual
// pages, menu entry, AppStream entry, icons, README, the one version,
// checked with Debian's own tools; made twice, the same bytes.
#include <gtest/gtest.h>
#include <png.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <sstream>
#include <string>

#include "tests/install/run_elsewhere.h"
#include "tests/support/test_pc.h"

namespace {

namespace fs = std::filesystem;
using installtest::environmentWith;
using installtest::Ran;
using installtest::readAll;
using installtest::runIn;

// A time the package's files are dated with, as package.sh takes it from
// the last commit.
constexpr const char* sourceDate = "1798200000";

// The name is pasted into the shell's command text, so it must be a plain word; callers here pass
// fixed tool names. "command -v" is built into sh, so the lookup itself needs no further program.
bool onPath(const std::string& program) {
    return runIn("/", "sh", {"-c", "command -v " + program}, environmentWith({})).status == 0;
}

// The .deb made once for all the tests here, and unpacked as dpkg would.
class Package : public testing::Test {
protected:
    // Runs once before the first test of the suite. Each step depends on the one before: the tools
    // are looked for, the package is made, then it is unpacked. The first failure is written to
    // problem and ends the work, leaving later members unset.
    static void SetUpTestSuite() {
#if defined(__SANITIZE_ADDRESS__)
        // GCC defines this macro under -fsanitize=address. Setting problem here makes SetUp skip
        // every test of this fixture, while the plain TEST at the end of the file still runs.
        problem = "the package is checked in the plain build";
        return;
#endif
        // The check of problem.empty() keeps the first missing tool as the reason, so a later one
        // does not overwrite it.
        for (const char* tool : {"cpack", "dpkg-deb", "dpkg-shlibdeps"})
            if (problem.empty() && !onPath(tool)) problem = std::string(tool) + " is not installed";
        if (!problem.empty()) return;
        // From here the suite owns a temporary folder holding first, root and whatever the tests
        // add. TearDownTestSuite deletes it, and deleting is harmless when setup returned early,
        // as out is then null.
        out = new testpc::TempDir;
        deb = makeDeb(out->path / "first", problem);
        if (!problem.empty()) return;
        root = out->path / "root";
        // "-x" only extracts the files, without registering a package or running its scripts, so
        // neither root rights nor a change to the system is needed.
        if (runIn(out->path, "dpkg-deb", {"-x", deb.string(), root.string()}, environmentWith({})).status != 0)
            problem = "dpkg-deb -x failed";
    }
    static void TearDownTestSuite() {
        delete out;
        out = nullptr;
    }
    // A skip in SetUp keeps the test body from running. The bodies rely on that: run()
    // dereferences out, which is null when setup stopped before making the folder.
    void SetUp() override {
        if (!problem.empty()) GTEST_SKIP() << problem;
    }

    // Gives the path of the .deb found in folder, or an empty path with the reason in why. Callers
    // judge success by why being empty, not by the path. Each call needs a folder of its own,
    // since the search takes whichever .deb it meets first.
    static fs::path makeDeb(const fs::path& folder, std::string& why) {
        fs::create_directories(folder);
        // cpack starts in the build folder because CPackConfig.cmake is given as a relative name.
        // "-B" sends its output to folder, and SOURCE_DATE_EPOCH fixes the dates it writes.
        const Ran made = runIn(KETOBA_BUILD_DIR, "cpack", {"--config", "CPackConfig.cmake", "-B", folder.string()},
                               environmentWith({{"SOURCE_DATE_EPOCH", sourceDate}}));
        if (made.status != 0) why = "cpack failed: " + made.out + made.err;
        for (const auto& entry : fs::directory_iterator(folder))
            if (entry.path().extension() == ".deb") return entry.path();
        // An earlier cpack failure stays the reason; this message is for a run that exited with 0
        // and still left no .deb.
        if (why.empty()) why = "cpack made no .deb: " + made.out;
        return {};
    }

    // Works only after a successful setup, as it starts in out->path. The fixed locale keeps
    // messages and month names the same on every machine, which the text comparisons below depend
    // on.
    static Ran run(const std::string& program, const std::vector<std::string>& arguments) {
        return runIn(out->path, program, arguments, environmentWith({{"LC_ALL", "C.UTF-8"}}));
    }
    // Asked for a single field, dpkg-deb prints its value without the name and ends it with a
    // newline, hence the "\n" in the comparisons.
    static std::string field(const std::string& name) { return run("dpkg-deb", {"-f", deb.string(), name}).out; }
    static std::string gunzipped(const fs::path& file) { return run("gzip", {"-dc", file.string()}).out; }

    // GoogleTest makes a new fixture object for each test, so what the suite shares must be
    // static. These are written during suite setup and teardown, and the tests only read them.
    static inline std::string problem;
    static inline testpc::TempDir* out = nullptr;
    static inline fs::path deb;
    static inline fs::path root;
};

TEST_F(Package, TheDebHoldsTheInstallUnderUsrAndDependsOnWhatTheProgramsLink) {
    // Each line of this listing ends with the path. The names below start with a space and end
    // with a newline so that they match a whole path, not the beginning of a longer one.
    const Ran contents = run("dpkg-deb", {"-c", deb.string()});
    ASSERT_EQ(contents.status, 0) << contents.err;
    for (const char* file :
         {" ./usr/bin/ketoba\n", " ./usr/bin/kitgen\n", " ./usr/share/ketoba/kits/ketoba/data/ketoba.bmp\n",
          " ./usr/share/ketoba/kits/ketoba/data/snare03.wav\n", " ./usr/share/ketoba/kits/ketoba/default.txt\n",
          " ./usr/share/ketoba/kits/ketoba/demo.txt\n", " ./usr/share/ketoba/kits/ketoba/tomfill.txt\n",
          " ./usr/share/man/man1/ketoba.1.gz\n", " ./usr/share/man/man1/kitgen.1.gz\n",
          " ./usr/share/applications/ketoba.desktop\n",
          " ./usr/share/metainfo/example.c_seed_c1429942.ketoba.metainfo.xml\n",
          " ./usr/share/icons/hicolor/16x16/apps/ketoba.png\n", " ./usr/share/icons/hicolor/48x48/apps/ketoba.png\n",
          " ./usr/share/icons/hicolor/256x256/apps/ketoba.png\n", " ./usr/share/icons/hicolor/scalable/apps/ketoba.svg\n",
          " ./usr/share/doc/ketoba/copyright\n", " ./usr/share/doc/ketoba/changelog.gz\n",
          " ./usr/share/doc/ketoba/README.gz\n"})
        EXPECT_NE(contents.out.find(file), std::string::npos) << file;
    // The second kit, where the build had Debian's General MIDI SoundFont to make it from.
    if (fs::exists("/usr/share/sounds/sf2/FluidR3_GM.sf2")) {
        // One sample and one text file stand for the whole kit here. Without the SoundFont on this
        // machine nothing is asked of the gm kit.
        for (const char* file : {" ./usr/share/ketoba/kits/gm/data/kick01.wav\n", " ./usr/share/ketoba/kits/gm/default.txt\n"})
            EXPECT_NE(contents.out.find(file), std::string::npos) << file;
    }
    // The listing shows owner and group as "root/root". Files packed under the account that ran
    // the build would show that account's name instead.
    std::istringstream entries(contents.out);
    for (std::string line; std::getline(entries, line);)
        EXPECT_NE(line.find(" root/root "), std::string::npos) << "owned by root: " << line;
    EXPECT_EQ(contents.out.find("/ketoba-"), std::string::npos) << "no screenshot of a run";
    EXPECT_EQ(contents.out.find("README.md"), std::string::npos) << "the developer README stays in the source";
    // Section 6 of the manual is for games; the pages belong in man1, matching the package's
    // section "sound".
    EXPECT_EQ(contents.out.find("man6"), std::string::npos);

    EXPECT_EQ(field("Package"), "ketoba\n");
    EXPECT_EQ(field("Section"), "sound\n");
    EXPECT_NE(field("Maintainer").find("<"), std::string::npos);
    // In a control file the lines that continue a field begin with a space, so "\n " appears only
    // if text follows the one-line summary.
    EXPECT_NE(field("Description").find("\n "), std::string::npos) << "a long description too";
    // The opening bracket after each name demands a version bound as well, in the form "libc6 (>=
    // 2.34)"; a bare library name would not match.
    const std::string depends = field("Depends");
    for (const char* library : {"libsdl2-2.0-0 (", "libpng16-16 (", "libc6 (", "libstdc++6 ("})
        EXPECT_NE(depends.find(library), std::string::npos) << depends;

    // Unpacked as dpkg would under /usr, the program runs on its kit.
    fs::create_directories(out->path / "start");
    // Started from an empty folder, so no kit can be picked up from the working directory. HOME
    // and XDG_DATA_HOME point into the temporary folder to keep the run away from the real user's
    // files.
    const Ran first = runIn(out->path / "start", (root / "usr/bin/ketoba").string(),
                            {"--headless", "--max-ticks", "200"},
                            environmentWith({{"HOME", out->path.string()}, {"XDG_DATA_HOME", (out->path / "xdg").string()}}));
    EXPECT_EQ(first.status, 3) << first.err;  // it ran until --max-ticks stopped it
}

TEST_F(Package, LintianFindsNothingEvenPedantic) {
    if (!onPath("lintian")) GTEST_SKIP() << "lintian is not installed";
    // A display limit of 0 means no limit, so repeated tags are not cut from the output. The
    // verdict comes from the lines below rather than from a status of 0.
    const Ran lint = run("lintian", {"--pedantic", "--info", "--tag-display-limit", "0", deb.string()});
    EXPECT_NE(lint.status, 2) << lint.err;  // lintian itself failed
    // rfind(kind, 0) can match only at position 0, so it tests how the line begins. The "N: "
    // lines of explanation that --info adds therefore pass.
    std::istringstream lines(lint.out);
    for (std::string line; std::getline(lines, line);)
        for (const char* kind : {"E: ", "W: ", "P: "}) EXPECT_NE(line.rfind(kind, 0), 0u) << line;
}

TEST_F(Package, TwoPackagesOfTheSameBuildAreTheSameBytesDatedByTheSourceDate) {
    // Made a second apart at least, so that a time of packing would show.
    std::string why;
    // The first package dates from the suite's setup. Archive times count whole seconds, so
    // without the pause both could carry the same time by chance.
    sleep(1);
    const fs::path second = makeDeb(out->path / "second", why);
    ASSERT_EQ(why, "");
    // Compared inside EXPECT_TRUE so that a failure names the two files instead of printing their
    // whole binary contents.
    EXPECT_TRUE(readAll(deb) == readAll(second)) << "two packages differ: " << deb << " and " << second;
    // Every file and folder, and the package's own members, carry the date.
    const Ran listing = run("sh", {"-c", "TZ=UTC0 dpkg-deb --fsys-tarfile \"$1\" | TZ=UTC0 tar -tv --full-time; "
                                         "TZ=UTC0 dpkg-deb --ctrl-tarfile \"$1\" | TZ=UTC0 tar -tv --full-time; "
                                         "TZ=UTC0 ar tv \"$1\"",
                                   "sh", deb.string()});
    // The shell reports the status of its last command, the ar listing. The "sh" after the script
    // becomes $0, which puts the .deb's path in $1.
    ASSERT_EQ(listing.status, 0) << listing.err;
    std::istringstream lines(listing.out);
    int checked = 0;
    for (std::string line; std::getline(lines, line); ++checked) {
        // 1798200000 seconds are 20812.5 days after the start of 1970, which is noon UTC on 25
        // December 2026. TZ=UTC0 in the commands makes tar and ar print that hour in any time
        // zone. They write dates differently, so a line may match either form.
        const bool tarDate = line.find(" 2026-12-25 12:00:00 ") != std::string::npos;
        const bool arDate = line.find(" Dec 25 12:00 2026 ") != std::string::npos;
        EXPECT_TRUE(tarDate || arDate) << line;
    }
    // Guards against an empty or cut listing, for which the loop would pass without checking
    // anything.
    EXPECT_GT(checked, 20);
}

TEST_F(Package, OneVersionReachesTheProgramsTheManualPagesTheChangelogAndTheMetainfo) {
    const std::string version = KETOBA_VERSION;
    EXPECT_EQ(field("Version"), version + "\n");
    EXPECT_EQ(run((root / "usr/bin/ketoba").string(), {"--version"}).out, "ketoba " + version + "\n");
    EXPECT_EQ(run((root / "usr/bin/kitgen").string(), {"--version"}).out, "kitgen " + version + "\n");
    // The quotes are part of the search, so the version must end where the quoted argument ends:
    // with 1.2, a page saying "ketoba 1.2.1" fails. Both pages name the package ketoba, kitgen's
    // too.
    for (const char* page : {"ketoba.1.gz", "kitgen.1.gz"})
        EXPECT_NE(gunzipped(root / "usr/share/man/man1" / page).find("\"ketoba " + version + "\""), std::string::npos)
            << page;
    // A Debian changelog has its newest entry on top, so the match must be at position 0; an older
    // entry with this version would not do.
    EXPECT_EQ(gunzipped(root / "usr/share/doc/ketoba/changelog.gz").rfind("ketoba (" + version + ") ", 0), 0u);
    const std::string metainfo = readAll(root / "usr/share/metainfo/example.c_seed_c1429942.ketoba.metainfo.xml");
    // The space after the word matters: it passes over the enclosing "<releases>" tag and stops at
    // the first single release.
    const std::size_t release = metainfo.find("<release ");
    ASSERT_NE(release, std::string::npos);
    // Both searches must land on the same position, which holds only if the first release listed
    // carries this version. Were it further down, the second position would be greater; were it
    // absent, npos.
    EXPECT_EQ(metainfo.find("<release version=\"" + version + "\""), release) << "the newest release";
}

TEST_F(Package, ManualPagesAreInSectionOneAndLintClean) {
    // Fixes what the caller's environment could change: the locale, the preprocessors man picks,
    // and the line width, which would otherwise follow the terminal.
    const installtest::Env env = environmentWith({{"LC_ALL", "C.UTF-8"}, {"MANROFFSEQ", ""}, {"MANWIDTH", "80"}});
    struct Page {
        const char* file;
        // Ends with a space so that the date starts directly after it; the parsing below adds
        // exactly this text's length.
        const char* header;
        std::vector<const char*> sections;
    };
    const Page pages[] = {
        {"ketoba.1.gz", ".TH KETOBA 1 ",
         {"SYNOPSIS", "KEYS", "OPTIONS", "SCRIPTS", "EXIT STATUS", "ENVIRONMENT", "BLASTER", "FILES", "XDG_DATA_HOME"}},
        {"kitgen.1.gz", ".TH KITGEN 1 ", {"SYNOPSIS", "EXIT STATUS"}},
    };
    for (const Page& page : pages) {
        const fs::path path = root / "usr/share/man/man1" / page.file;
        const std::string source = gunzipped(path);
        // The date in ISO form, which every reader of manual pages parses.
        const std::size_t header = source.find(page.header);
        // An assertion, because the offset is used for pointer arithmetic next and npos would
        // point outside the text.
        ASSERT_NE(header, std::string::npos) << page.file;
        int year = 0, month = 0, day = 0;
        // ".TH KETOBA 1 " is 13 characters long, so reading starts 13 past the match. sscanf gives
        // 3 only when year, month and day were all read; a date such as "25 December" stops at the
        // missing dash and gives 1.
        EXPECT_EQ(std::sscanf(source.c_str() + header + std::strlen(page.header), "%4d-%2d-%2d", &year, &month, &day), 3)
            << page.file;
        // Each checker is optional and only its own part is left out when missing, so the date
        // check above counts on any machine.
        if (onPath("mandoc")) {
            const Ran lint = runIn("/", "mandoc", {"-Tlint", path.string()}, env);
            EXPECT_EQ(lint.out + lint.err, "") << page.file;
        }
        // Goes on to the next page rather than skipping the test, which keeps the results gathered
        // so far and lets mandoc see both pages.
        if (!onPath("man") || !onPath("groff")) continue;
        // "-Z" stops after troff, before the output is turned into terminal text. Warnings arrive
        // on stderr and need not change the status, so both are checked.
        const Ran troff = runIn("/", "man", {"--warnings", "-E", "UTF-8", "-l", "-Tutf8", "-Z", path.string()}, env);
        EXPECT_EQ(troff.status, 0) << page.file;
        EXPECT_EQ(troff.err, "") << page.file;
        // groff itself, strictest, with the table preprocessor the page asks for.
        const Ran strict = runIn("/", "sh", {"-c", "gzip -dc \"$1\" | groff -t -ww -z -man -Tutf8", "sh", path.string()}, env);
        EXPECT_EQ(strict.status, 0) << page.file;
        EXPECT_EQ(strict.err, "") << page.file;
        // Rendered as a reader sees it, so a heading that is in the source but lost in formatting
        // is noticed.
        const Ran text = runIn("/", "man", {"-l", path.string()}, env);
        for (const char* section : page.sections) EXPECT_NE(text.out.find(section), std::string::npos) << section;
    }
}

TEST_F(Package, TheMenuEntryAndTheAppStreamEntryAreValidAndNameEachOther) {
    const fs::path desktop = root / "usr/share/applications/ketoba.desktop";
    if (onPath("desktop-file-validate")) {
        // The validator can print hints and still exit with 0, so its output must be empty as
        // well.
        const Ran valid = run("desktop-file-validate", {desktop.string()});
        EXPECT_EQ(valid.status, 0);
        EXPECT_EQ(valid.out + valid.err, "") << "not even a hint";
    }
    // The lines searched for include the newline on both sides, so the whole line must match. It
    // also keeps "Exec=" from being found inside "TryExec=".
    const std::string entry = readAll(desktop);
    // The installed program by its path, whatever PATH holds.
    for (const char* line : {"\nCategories=AudioVideo;Audio;\n", "\nGenericName=Drum machine\n", "\nIcon=ketoba\n",
                             "\nTryExec=/usr/bin/ketoba\n", "\nExec=/usr/bin/ketoba\n"})
        EXPECT_NE(entry.find(line), std::string::npos) << line;

    const fs::path metainfo = root / "usr/share/metainfo/example.c_seed_c1429942.ketoba.metainfo.xml";
    const std::string component = readAll(metainfo);
    EXPECT_NE(component.find("<id>example.c_seed_c1429942.ketoba</id>"), std::string::npos) << "named by its id";
    EXPECT_NE(component.find("<launchable type=\"desktop-id\">ketoba.desktop</launchable>"), std::string::npos);
    EXPECT_NE(component.find("<screenshot type=\"default\">"), std::string::npos);
    // Skipping this late leaves the text checks above in force: a failure among them still fails
    // the test.
    if (!onPath("appstreamcli")) GTEST_SKIP() << "appstreamcli is not installed";
    // "--no-net" keeps the result independent of a connection, as web addresses in the entry are
    // then not fetched.
    const Ran valid = run("appstreamcli", {"validate", "--no-net", "--pedantic", "--no-color", metainfo.string()});
    EXPECT_EQ(valid.status, 0) << valid.out << valid.err;
    EXPECT_EQ(valid.out.find("\nW: "), std::string::npos) << valid.out;
    // The installed tree as a software centre reads it: the entry, its menu entry and icons together.
    const Ran tree = run("appstreamcli", {"validate-tree", "--no-net", "--pedantic", "--no-color", root.string()});
    EXPECT_EQ(tree.status, 0) << tree.out << tree.err;
    EXPECT_EQ(tree.out.find("W: "), std::string::npos) << tree.out;
}

// An installed PNG's size, colour type and pixels as RGBA.
struct Png {
    // The defaults mean "not read": a missing or broken file leaves width 0, which fails the
    // test's first size check.
    int width = 0, height = 0, colourType = -1;
    std::vector<std::uint8_t> rgba;
};

// Uses libpng's simplified interface in two steps: the header gives the size and format, then the
// pixels are converted on reading. A failure in either step shows as missing data, not as an
// exception.
Png readPng(const fs::path& path) {
    Png png;
    png_image image{};
    // libpng checks this field and refuses to begin when it is not set.
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&image, path.c_str())) return png;
    png.width = static_cast<int>(image.width);
    png.height = static_cast<int>(image.height);
    // Must come before format is overwritten, since afterwards every image would appear to have
    // alpha. Only the alpha flag is looked at, so any file without it counts as plain RGB.
    png.colourType = (image.format & PNG_FORMAT_FLAG_ALPHA) ? PNG_COLOR_TYPE_RGB_ALPHA : PNG_COLOR_TYPE_RGB;
    image.format = PNG_FORMAT_RGBA;
    // PNG_IMAGE_SIZE depends on the format just chosen, four bytes a pixel: a 16x16 icon needs
    // 1024 bytes.
    png.rgba.resize(PNG_IMAGE_SIZE(image));
    // Clearing drops half-read pixels, so the caller's check of the buffer size fails instead of
    // judging them.
    if (!png_image_finish_read(&image, nullptr, png.rgba.data(), 0, nullptr)) png.rgba.clear();
    return png;
}

TEST_F(Package, IconsAtEverySizeAreTransparentRoundTheKitWithNothingCut) {
    for (int size : {16, 32, 48, 64, 128, 256}) {
        const std::string name = std::to_string(size) + "x" + std::to_string(size);
        const Png icon = readPng(root / "usr/share/icons/hicolor" / name / "apps/ketoba.png");
        ASSERT_EQ(icon.width, size) << name;
        ASSERT_EQ(icon.height, size) << name;
        // The loops index straight into the buffer, so a wrong size has to end the test here.
        ASSERT_EQ(icon.rgba.size(), static_cast<std::size_t>(size) * size * 4) << name;
        EXPECT_EQ(icon.colourType, PNG_COLOR_TYPE_RGB_ALPHA) << name;
        int opaque = 0, clear = 0, edgeShown = 0;
        for (int y = 0; y < size; ++y)
            for (int x = 0; x < size; ++x) {
                // Alpha is the fourth byte of a pixel. At size 16, x = 3 and y = 2 give (2 * 16 +
                // 3) * 4 + 3 = 143.
                const std::uint8_t alpha = icon.rgba[(static_cast<std::size_t>(y) * size + x) * 4 + 3];
                opaque += alpha == 255;
                clear += alpha == 0;
                // Nothing touches the edge: whatever is shown lies whole inside.
                if (x == 0 || y == 0 || x == size - 1 || y == size - 1) edgeShown += alpha != 0;
            }
        EXPECT_EQ(edgeShown, 0) << name;
        // At least an eighth of the picture must be solid and an eighth empty: more than 32 of 256
        // pixels at size 16, more than 8192 at size 256. Half-transparent pixels count for
        // neither.
        EXPECT_GT(opaque, size * size / 8) << name;
        EXPECT_GT(clear, size * size / 8) << name << ": the background shows through";
    }
    const std::string svg = readAll(root / "usr/share/icons/hicolor/scalable/apps/ketoba.svg");
    EXPECT_NE(svg.find("<svg xmlns=\"http://www.w3.org/2000/svg\""), std::string::npos);
    EXPECT_NE(svg.find("viewBox=\"0 0 64 64\""), std::string::npos) << "the 64-pixel icon's pixels";
    EXPECT_NE(svg.find("<rect "), std::string::npos);
    EXPECT_EQ(svg.find("<image"), std::string::npos) << "drawn, not a picture wrapped";
}

TEST_F(Package, TheInstalledReadmeIsAShortOneForUsersCompressedAsDebianDoes) {
    const fs::path readme = root / "usr/share/doc/ketoba/README.gz";
    const std::string packed = readAll(readme);
    // A gzip header alone takes 10 bytes, so this also makes sure the bytes read next exist.
    ASSERT_GT(packed.size(), 10u);
    // Bytes 4 to 7 of a gzip header hold the modification time, and zero means none is given. A
    // real time there would make the package's bytes depend on when it was built.
    EXPECT_EQ(packed.substr(4, 4), std::string(4, '\0')) << "no time stamp in the gzip header (gzip -n)";
    const std::string text = gunzipped(readme);
    EXPECT_LT(text.size(), 4096u);
    for (const char* says : {"man ketoba", "/usr/share/ketoba/kits/", "--kits"})
        EXPECT_NE(text.find(says), std::string::npos) << says;
    // Words that belong to working on the source: its folders, the test runner and "![", which
    // starts a Markdown picture.
    for (const char* developers : {"scripts/", "build/", "![", "ctest"})
        EXPECT_EQ(text.find(developers), std::string::npos) << developers;
}

// Runs the programs from the build rather than the package, so it needs no packaging tools and
// runs even where the Package tests are skipped.
TEST(Conventions, HelpAndVersionAnswerOnStdoutAndUsageErrorsOnStderr) {
    struct Case {
        const char* program;
        std::vector<std::string> arguments;
        int status;
        const char* out;  // what standard output begins with; empty: nothing at all
        const char* err;
    };
    const std::string version = KETOBA_VERSION;
    const Case cases[] = {
        {KETOBA_BINARY, {"--version"}, 0, "ketoba ", ""},
        {KETOBA_KITGEN, {"--version"}, 0, "kitgen ", ""},
        {KETOBA_KITGEN, {"--help"}, 0, "usage: kitgen DIR\n", ""},
        {KETOBA_KITGEN, {}, 2, "", "usage: kitgen DIR\n"},
        {KETOBA_KITGEN, {"--bogus"}, 2, "", "usage: kitgen DIR\n"},
        {KETOBA_KITGEN, {"--help", "extra"}, 2, "", "usage: kitgen DIR\n"},
    };
    for (const Case& c : cases) {
        const Ran ran = runIn("/", c.program, c.arguments, environmentWith({}));
        const std::string what = std::string(c.program) + (c.arguments.empty() ? "" : " " + c.arguments[0]);
        EXPECT_EQ(ran.status, c.status) << what;
        EXPECT_EQ(ran.out.rfind(c.out, 0), 0u) << what << ": " << ran.out;
        // Every string begins with the empty one, so the check above proves nothing when no output
        // is expected; this one demands true silence. The same goes for err below.
        if (*c.out == '\0') {
            EXPECT_EQ(ran.out, "") << what;
        }
        EXPECT_EQ(ran.err.rfind(c.err, 0), 0u) << what << ": " << ran.err;
        if (*c.err == '\0') {
            EXPECT_EQ(ran.err, "") << what;
        }
        // arguments[0] is read only after the status matched 0, and each case with that status has
        // an argument. The kitgen case without any expects 2 and stops short of it.
        if (c.status == 0 && c.arguments[0] == "--version") {
            // "ketoba " and "kitgen " are both 7 characters long, so one offset serves both
            // programs. A program with a longer or shorter name would need its own.
            EXPECT_EQ(ran.out.substr(7), version + "\n") << what;
        }
    }
}

}  // namespace
