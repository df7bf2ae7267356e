// The real binary against hostile options, files, devices, full disks and
// signals: each case ends with its status and a message of its own, never
// harms the kit, and leaves every output a valid file.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <functional>
#include <memory>
#include <thread>

#include "tests/reliability/kit_state.h"
#include "tests/support/recording.h"

namespace reliability {
namespace {

using namespace std::chrono_literals;

// A fresh copy of the made kit, with room for outputs beside it.
struct KitCopy {
    // Has to stay the first member: kit and out are built from its path, and members are
    // initialised in the order of their declaration.
    testpc::TempDir dir;
    fs::path kit = dir.path / "kit";
    // Beside the kit and not in it, so that outputs do not show up as changes to the kit.
    fs::path out = dir.path / "out";
    KitCopy() {
        fs::copy(madeKit(), kit, fs::copy_options::recursive);
        fs::create_directory(out);
    }
};

// A short headless run: a case's own --max-ticks comes later and wins.
testpc::ProgramRun ketoba(const fs::path& kit, std::vector<std::string> arguments) {
    // Put in front because a case may hold a `--` before a song's name, and options after that
    // would no longer be read as options.
    arguments.insert(arguments.begin(), {"--headless", "--dir", kit.string(), "--max-ticks", "50"});
    return testpc::runProgram(KETOBA_BINARY, arguments, kit.string());
}

// A newline is allowed, as it ends a message. The cast matters where char is signed: without it a
// UTF-8 byte such as 0xC3 would be negative, pass for less than 0x20 and fail the case of plain
// UTF-8.
bool hasRawControlBytes(const std::string& text) {
    for (char c : text)
        if ((static_cast<unsigned char>(c) < 0x20 && c != '\n') || c == 0x7F) return true;
    return false;
}

// Each case expects status 2, a single line that starts with the program's name, nothing on stdout
// and an unchanged kit. Two cases pair a wave of the kit with an output in a missing folder, in
// both orders. The message is about the wave both times, and the wave must not have been emptied
// before the other option was looked at.
TEST(HostFaults, BadOptionsAndOutputsAreRefusedBeforeAnythingIsOpened) {
    if (madeKit().empty()) GTEST_SKIP() << "kitgen is not built";
    struct Case {
        std::string name;
        std::vector<std::string> arguments;
        std::string message;
        std::string script = "";  // written as s.txt in the kit when not empty
    };
    const std::string longLine(5000, '1');
    const std::vector<Case> cases = {
        {"script is a folder", {"--script", "data"}, "script data: is a folder, not a file"},
        {"script is unreadable", {"--script", "/proc/self/mem"}, "script /proc/self/mem: cannot be read (Input/output error)"},
        {"script never ends", {"--script", "/dev/zero"}, "script /dev/zero: longer than 16 MiB"},
        {"script line too long", {"--script", "s.txt"}, "script s.txt line 2: longer than 4096 bytes",
         "1 key a\n" + longLine + " key a\n"},
        {"max ticks past the clock", {"--max-ticks", "168000000000"},
         "--max-ticks 168000000000 is past the last tick the clock can hold (167925437830)"},
        {"script tick past the clock", {"--script", "s.txt"}, "script s.txt line 1: tick 168000000000 is past the last tick",
         "168000000000 key esc\n"},
        {"empty recording name", {"--record-audio", ""}, "--record-audio needs a name, not an empty word"},
        {"empty trace name", {"--trace-ports", ""}, "--trace-ports needs a name, not an empty word"},
        {"unknown recording format", {"--record-audio", "r.mp3"}, "--record-audio r.mp3: the name must end in .wav, .flac or .w64"},
        {"a wave of the kit, then a bad option",
         {"--record-audio", "data/snare01.wav", "--trace-ports", "/nonexistent/t"},
         "--record-audio data/snare01.wav: the kit's data/ folder is the program's own"},
        {"a bad folder, then a wave of the kit",
         {"--trace-ports", "/nonexistent/t", "--record-audio", "data/snare01.wav"},
         "--record-audio data/snare01.wav: the kit's data/ folder is the program's own"},
        {"a new file in data", {"--record-audio", "data/new.wav"}, "the kit's data/ folder is the program's own"},
        {"no such folder", {"--trace-ports", "/nonexistent/t"}, "--trace-ports /nonexistent/t: there is no folder /nonexistent"},
        {"default.txt", {"--trace-ports", "default.txt"}, "--trace-ports default.txt: the program reads that file"},
        {"demo.txt in other case", {"--trace-ports", "Demo.TXT"}, "the program reads that file"},
        {"the song named", {"--trace-ports", "rock.txt", "--", "rock.txt"}, "the program reads that file"},
        {"another song of the kit", {"--trace-ports", "FUNK.txt"}, "--trace-ports FUNK.txt: is a song of the kit"},
        {"the kit by another way", {"--trace-ports", "../kit/./default.txt"}, "the program reads that file"},
        {"the script", {"--script", "s.txt", "--trace-ports", "s.txt"}, "the program reads that file", "1 key esc\n"},
        {"a shot into data", {"--script", "s.txt"}, "script s.txt line 1: shot data/ketoba.png: the kit's data/ folder",
         "1 shot data/ketoba.png\n"},
        {"a dump over default.txt", {"--script", "s.txt"}, "script s.txt line 2: dump default.txt: the program reads",
         "1 key a\n2 dump default.txt\n"},
        {"two outputs, one file", {"--record-audio", "x.wav", "--trace-ports", "x.wav"},
         "--trace-ports x.wav: --record-audio x.wav writes that file too"},
        {"an output that is a folder", {"--trace-ports", "data/.."}, "--trace-ports data/..: is a folder"},
        {"a link to a wave", {"--record-audio", "link.wav"}, "--record-audio link.wav: the kit's data/ folder"},
        {"a link to nothing in data", {"--record-audio", "dangling.wav"},
         "--record-audio dangling.wav: the kit's data/ folder"},
        {"a link to nothing elsewhere", {"--trace-ports", "nowhere.txt"}, "which is not there; a run never makes a file"},
    };
    for (const Case& c : cases) {
        KitCopy copy;
        if (!c.script.empty()) writeText(copy.kit / "s.txt", c.script);
        // The links lead to a wave that exists, to a name in data/ that does not, and to a missing
        // file outside the kit. Opening either of the last two for writing would create its
        // target, so the link's own name is not enough to judge an output by.
        fs::create_symlink(copy.kit / "data" / "kick01.wav", copy.kit / "link.wav");
        fs::create_symlink(copy.kit / "data" / "new.wav", copy.kit / "dangling.wav");
        fs::create_symlink(copy.dir.path / "nowhere.txt", copy.kit / "nowhere.txt");
        // Taken after the script and the links are made, so that only what the run itself does can
        // show as a difference.
        const KitFiles before = filesBelow(copy.kit);
        testpc::ProgramRun run = ketoba(copy.kit, c.arguments);
        EXPECT_EQ(run.status, 2) << c.name << "\n" << run.err;
        EXPECT_EQ(run.err.rfind("ketoba: ", 0), 0u) << c.name << "\n" << run.err;
        EXPECT_NE(run.err.find(c.message), std::string::npos) << c.name << "\n" << run.err;
        EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1) << c.name << ": one line\n" << run.err;
        EXPECT_EQ(run.out, "") << c.name;
        EXPECT_EQ(differences(before, filesBelow(copy.kit)), std::vector<std::string>{}) << c.name;
    }
}

TEST(HostFaults, ControlBytesReachTheTerminalEscaped) {
    if (madeKit().empty()) GTEST_SKIP() << "kitgen is not built";
    struct Case {
        std::string name;
        std::vector<std::string> arguments;
        std::string defaultTxt;  // replaces default.txt when not empty
        int status;
        // The text as printed: "\\x1B" in a case is a backslash and three characters, not the
        // control byte.
        std::string shown;
    };
    // The letter 0xC3 0xA4 stays as it is, but 0xC2 0x9B decodes to the control character U+009B
    // and is escaped byte by byte, as is a lone 0x9B. That literal is split before "6n" because
    // C++ would read the 6 as one more hex digit. The cases with status 1 fail only once the
    // program reads its files, so they raise the tick limit to 500.
    const std::vector<Case> cases = {
        {"an option value", {"--record-audio", "\x1b[31mred\x07.mp3"}, "", 2, "--record-audio \\x1B[31mred\\x07.mp3:"},
        {"an unknown option", {"--\x1b]0;title\x07"}, "", 2, "unknown option --\\x1B]0;title\\x07"},
        {"a script name", {"--script", "no\rthing"}, "", 2, "script no\\x0Dthing: cannot be read"},
        {"a song name", {"--max-ticks", "500", "--", "x\x1b[2J.txt"}, "", 1, "File not found (X\\x1B[2J.TXT)"},
        {"default.txt", {"--max-ticks", "500"}, "1\r\n99999\x1b[2J\x9b\r\n3\r\n4\r\n", 1,
         "Overflow (99999\\x1B[2J\\x9B in default.txt)"},
        {"a C1 control in UTF-8", {"--record-audio", "\xc2\x9b" "6n.mp3"}, "", 2, "--record-audio \\xC2\\x9B6n.mp3"},
        {"plain UTF-8 stays", {"--record-audio", "tr\xc3\xa4um.mp3"}, "", 2, "--record-audio tr\xc3\xa4um.mp3"},
    };
    for (const Case& c : cases) {
        KitCopy copy;
        if (!c.defaultTxt.empty()) writeText(copy.kit / "default.txt", c.defaultTxt);
        testpc::ProgramRun run = ketoba(copy.kit, c.arguments);
        EXPECT_EQ(run.status, c.status) << c.name << "\n" << run.err;
        EXPECT_NE(run.err.find(c.shown), std::string::npos) << c.name << "\n" << run.err;
        // Finding the escaped text does not rule out a raw copy elsewhere in the message, so the
        // whole of it is searched.
        EXPECT_FALSE(hasRawControlBytes(run.err)) << c.name << "\n" << run.err;
    }
}

// A child `ketoba` that a test can signal while it runs.
struct Running {
    pid_t pid = -1;
    // The parent keeps the child's pid and returns at once, while the child silences its output
    // and becomes `ketoba`. Only wait() reaps the child, so a test has to call it, and just once:
    // a second call finds no child and gives -1.
    explicit Running(const std::vector<std::string>& arguments) {
        pid = fork();
        if (pid == 0) {
            int null = open("/dev/null", O_WRONLY);
            dup2(null, 1);
            dup2(null, 2);
            std::vector<char*> argv{const_cast<char*>(KETOBA_BINARY)};
            for (const std::string& a : arguments) argv.push_back(const_cast<char*>(a.c_str()));
            // execv() takes no count and finds the end of the arguments by this null pointer.
            argv.push_back(nullptr);
            execv(KETOBA_BINARY, argv.data());
            // Reached only if execv() fails. _exit() leaves out the exit handlers and the buffered
            // output that the child inherited from the test process, which exit() would run and
            // write a second time.
            _exit(127);
        }
    }
    // The exit status, or 1000 + the signal that killed it.
    int wait() {
        int status = 0;
        if (waitpid(pid, &status, 0) != pid) return -1;
        // Exit statuses go up to 255, so 1000 keeps the two apart: death by SIGKILL gives 1009,
        // while a run that catches SIGTERM and exits by itself gives 143.
        return WIFEXITED(status) ? WEXITSTATUS(status) : 1000 + WTERMSIG(status);
    }
};

// Looks 400 times at 25 ms, so it gives up after about 10 seconds and reports nothing; the
// caller's own checks have to notice a file that stayed short.
void waitForBytes(const fs::path& path, std::uintmax_t bytes) {
    for (int i = 0; i < 400; ++i) {
        std::error_code error;
        // While the file is not there yet, file_size() returns the largest value of its type,
        // which would pass as enough bytes, so the error has to be tested too.
        if (fs::file_size(path, error) >= bytes && !error) return;
        std::this_thread::sleep_for(25ms);
    }
}

bool endsWithWholeLine(const fs::path& path) {
    const Bytes trace = readBytes(path);
    return !trace.empty() && trace.back() == '\n';
}

TEST(HostFaults, AnEndSignalFinishesEveryOutputAndExitsWithItsStatus) {
    if (madeKit().empty()) GTEST_SKIP() << "kitgen is not built";
    // The program is expected to catch these and exit with 128 plus the number: 143, 130 and 129
    // in this order.
    for (int number : {SIGTERM, SIGINT, SIGHUP}) {
        KitCopy copy;
        const fs::path wav = copy.out / "r.wav", trace = copy.out / "t.txt";
        Running run({"--headless", "--max-ticks", "100000000", "--dir", copy.kit.string(), "--record-audio", wav.string(), "--trace-ports",
                     trace.string()});
        waitForBytes(wav, 1 << 20);
        kill(run.pid, number);
        EXPECT_EQ(run.wait(), 128 + number) << strsignal(number);
        const testpc::Recording recording = testpc::readRecording(wav);
        EXPECT_EQ(recording.problem, "") << strsignal(number);
        EXPECT_GE(recording.samples.size(), std::size_t{1} << 20) << "the header counts every sample";
        // A sample takes one byte, which leaves the 112 bytes around the data and, after an odd
        // number of samples, RIFF's padding byte: 1048577 samples make a file of 1048690 bytes.
        EXPECT_EQ(fs::file_size(wav) - recording.samples.size(), 112u + (recording.samples.size() & 1))
            << "nothing follows the counted samples";
        EXPECT_TRUE(endsWithWholeLine(trace)) << strsignal(number);
    }
}

// SIGKILL cannot be caught, so nothing gets finished at the end. The files can be valid only if
// the program keeps their headers up to date while it runs.
TEST(HostFaults, AKilledRunLeavesFilesValidToAboutASecondBeforeItsEnd) {
    if (madeKit().empty()) GTEST_SKIP() << "kitgen is not built";
    // Both at once, to wait the second only once.
    const std::vector<std::string> names = {"r.wav", "r.w64"};
    // Held by pointer, so that a growing vector does not copy or move a KitCopy and its temporary
    // folder.
    std::vector<std::unique_ptr<KitCopy>> copies;
    std::vector<std::unique_ptr<Running>> runs;
    for (const std::string& name : names) {
        copies.push_back(std::make_unique<KitCopy>());
        const KitCopy& copy = *copies.back();
        runs.push_back(std::make_unique<Running>(std::vector<std::string>{
            "--headless", "--max-ticks", "100000000", "--dir", copy.kit.string(), "--record-audio", (copy.out / name).string(), "--trace-ports",
            (copy.out / "t.txt").string()}));
    }
    for (std::size_t i = 0; i < names.size(); ++i) waitForBytes(copies[i]->out / names[i], 1 << 20);
    // Longer than a second, so that a header renewed about once a second has been written again
    // since the file reached 1 MiB.
    std::this_thread::sleep_for(1500ms);
    for (auto& run : runs) kill(run->pid, SIGKILL);
    for (std::size_t i = 0; i < names.size(); ++i) {
        const std::string& name = names[i];
        // Shows that the signal ended the run; a plain exit status would mean it was over before
        // the kill.
        EXPECT_EQ(runs[i]->wait(), 1000 + SIGKILL);
        const fs::path recordingPath = copies[i]->out / name;
        const testpc::Recording recording = testpc::readRecording(recordingPath);
        EXPECT_EQ(recording.problem, "") << name;
        EXPECT_GE(recording.samples.size(), std::size_t{1} << 20) << name << ": the header was kept current";
        // The file also holds its header, so its size stays above the sample count even when each
        // sample is counted.
        EXPECT_LT(recording.samples.size(), fs::file_size(recordingPath)) << name << ": no more than is there";
        EXPECT_TRUE(endsWithWholeLine(copies[i]->out / "t.txt")) << name;
    }
}

// Runs `ketoba` with one output on a 64 KiB tmpfs, mounted in a namespace
// of the child's own, and copies what it wrote to `kept`.
testpc::ProgramRun onSmallDisk(const fs::path& kit, const fs::path& mountPoint, const std::string& option,
                               const std::string& name, const fs::path& kept) {
    const std::string file = (mountPoint / name).string();
    // The mount exists only in the child's namespace and goes away with it, so the file is copied
    // out before the shell ends. The program's status is saved first because cp would replace $?,
    // and 99 marks a failed mount. The paths stand in single quotes and so must not contain one.
    const std::string command = "mount -t tmpfs -o size=64k tmpfs '" + mountPoint.string() + "' || exit 99; '" +
                                KETOBA_BINARY + "' --headless --dir '" + kit.string() + "' --max-ticks 3000 " + option +
                                " '" + file + "'; status=$?; cp '" + file + "' '" + kept.string() + "'; exit $status";
    // With -r the user becomes root inside a new user namespace, which is what allows the mount;
    // -m keeps that mount out of the rest of the system.
    return testpc::runProgram("/usr/bin/unshare", {"-rm", "sh", "-c", command});
}

// Tries the same mount by itself, since it depends on the system whether an ordinary user may make
// one.
bool smallDisksCanBeMounted() {
    testpc::TempDir dir;
    return testpc::runProgram("/usr/bin/unshare", {"-rm", "sh", "-c", "mount -t tmpfs -o size=64k tmpfs '" +
                                                                          dir.path.string() + "'"})
               .status == 0;
}

TEST(HostFaults, AFullDiskIsAnErrorOfItsOwnAndWhatWasWrittenStaysValid) {
    if (madeKit().empty()) GTEST_SKIP() << "kitgen is not built";
    for (const char* option : {"--record-audio", "--trace-ports"}) {
        KitCopy copy;
        // /dev/full can be opened, but writing to it fails for lack of space, so the error comes
        // from the writing and not from the check of the name.
        testpc::ProgramRun run = ketoba(copy.kit, {"--max-ticks", "500", option, "/dev/full"});
        EXPECT_EQ(run.status, 4) << option << "\n" << run.err;
        EXPECT_NE(run.err.find(std::string("ketoba: ") + option + " /dev/full:"), std::string::npos) << run.err;
        EXPECT_NE(run.err.find("(No space left on device)"), std::string::npos) << run.err;
    }
    for (const char* verb : {"shot", "dump"}) {
        KitCopy copy;
        // Tick 5 lies within the 50 ticks that ketoba() allows, so the command is carried out. Its
        // error names the script line and has no "ketoba: " in front.
        writeText(copy.kit / "s.txt", std::string("5 ") + verb + " /dev/full\n");
        testpc::ProgramRun run = ketoba(copy.kit, {"--script", "s.txt"});
        EXPECT_EQ(run.status, 4) << verb << "\n" << run.err;
        EXPECT_EQ(run.err.rfind("script line 1: cannot write /dev/full", 0), 0u) << run.err;
        EXPECT_NE(run.err.find("No space left on device"), std::string::npos) << run.err;
        EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1) << run.err;
    }
    // Skips only the rest: the /dev/full cases above need no mount and have already run.
    if (!smallDisksCanBeMounted()) GTEST_SKIP() << "no tmpfs can be mounted here";
    struct Case {
        const char* option;
        const char* name;
    };
    for (Case c : {Case{"--record-audio", "r.wav"}, Case{"--record-audio", "r.w64"}, Case{"--trace-ports", "t.txt"}}) {
        KitCopy copy;
        const fs::path mountPoint = copy.dir.path / "disk", kept = copy.out / c.name;
        fs::create_directory(mountPoint);
        testpc::ProgramRun run = onSmallDisk(copy.kit, mountPoint, c.option, c.name, kept);
        EXPECT_EQ(run.status, 4) << c.name << "\n" << run.err;
        EXPECT_NE(run.err.find(std::string("ketoba: ") + c.option + " " + (mountPoint / c.name).string() +
                               ": writing failed (No space left on device)"),
                  std::string::npos)
            << c.name << "\n" << run.err;
        // Asserted, because file_size() in the next check throws when the file is missing.
        ASSERT_TRUE(fs::exists(kept)) << c.name;
        // The disk holds 65536 bytes, so a file this long shows that the run went on until the
        // space was used up.
        EXPECT_GT(fs::file_size(kept), 60000u) << c.name << ": the disk was filled";
        if (std::string(c.option) == "--trace-ports") {
            EXPECT_TRUE(endsWithWholeLine(kept)) << "the torn last line is cut off";
        } else {
            const testpc::Recording recording = testpc::readRecording(kept);
            EXPECT_EQ(recording.problem, "") << c.name;
            EXPECT_GT(recording.samples.size(), 60000u) << c.name;
            // The header has to agree with the data that got onto the disk, although the last
            // write found no room.
            EXPECT_EQ(recording.samples.size(), static_cast<std::size_t>(recording.frames)) << c.name;
        }
    }
}

}  // namespace
}  // namespace reliability
