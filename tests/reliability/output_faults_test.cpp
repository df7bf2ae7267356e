// The real binary with outputs that a careless or hostile user sets up:
// pipes whose reader leaves or stalls, FIFOs nobody reads, a file size
// limit, an earlier take, a second run on one file, the kit's own folder.
// Each run ends with its status and one line, and every file is valid.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <algorithm>
#include <functional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "tests/reliability/kit_state.h"
#include "tests/support/recording.h"

namespace reliability {
namespace {

using namespace std::chrono_literals;

// Runs the real program on a throwaway copy of the kit and checks its exit status, its standard
// error and the files it leaves. One test walks a table: each case prepares a copy, sends a short
// shell line through the expander to bash, then inspects the files. The two other tests need a run
// that is still alive, so they fork the program themselves, wait until its recording has grown,
// and end it with a signal. In the copy, the temporary folder must stay declared before the two
// paths, because their initializers read it.
struct KitCopy {
    testpc::TempDir dir;
    fs::path kit = dir.path / "kit";
    fs::path out = dir.path / "out";
    KitCopy() {
        fs::copy(madeKit(), kit, fs::copy_options::recursive);
        fs::create_directory(out);
    }
};

// Between single quotes the shell takes spaces and dollar signs literally; the path must hold no
// single quote of its own.
std::string quoted(const fs::path& path) { return "'" + path.string() + "'"; }

// Each placeholder expanded in one pass over the line, so that nothing
// expanded is read again (a temporary folder named ".../xyzO" holds "O/").
std::string expanded(const std::string& line, const std::vector<std::pair<std::string, std::string>>& words) {
    std::string text;
    for (std::size_t at = 0; at < line.size();) {
        // The first word in the list that matches at this position wins. Near the end of the line
        // compare takes a shorter piece, which simply doesn't match. No word may be empty: it
        // would match everywhere and move the position by nothing, so the loop would not end.
        const auto word = std::find_if(words.begin(), words.end(),
                                       [&](const auto& w) { return line.compare(at, w.first.size(), w.first) == 0; });
        if (word == words.end()) {
            text += line[at++];
        } else {
            text += word->second;
            at += word->first.size();
        }
    }
    return text;
}

// A shell line where K runs ketoba headless on the kit, and KIT/ and O/
// are the kit's folder and the outputs' folder; a hang is killed, so that
// it fails the case instead of holding the suite.
testpc::ProgramRun shell(const KitCopy& copy, std::string line) {
    // With these words "K --trace-ports O/t.txt" becomes the timed command, then "--trace-ports ",
    // then the outputs' folder and "t.txt". The words match anywhere in a line, even at the tail
    // of a longer word, so a new case must not contain them by accident. A run killed at 60
    // seconds gives status 137, which no case expects.
    line = expanded(line, {{"KIT/", copy.kit.string() + "/"},
                           {"O/", copy.out.string() + "/"},
                           {"K ", "timeout -s KILL 60 " + std::string(KETOBA_BINARY) + " --headless --dir " +
                                      quoted(copy.kit) + " "}});
    return testpc::runProgram("/bin/bash", {"-c", line});
}

// A missing file reads as empty and so counts as not whole; the empty test also keeps back() from
// being called on nothing.
bool endsWithWholeLine(const fs::path& path) {
    const Bytes bytes = readBytes(path);
    return !bytes.empty() && bytes.back() == '\n';
}

// The minimum is in samples, not bytes. It keeps a well-formed but nearly empty recording from
// passing.
void expectValidRecording(const fs::path& path, std::size_t atLeast, const std::string& what) {
    const testpc::Recording recording = testpc::readRecording(path);
    EXPECT_EQ(recording.problem, "") << what;
    EXPECT_GE(recording.samples.size(), atLeast) << what;
    EXPECT_EQ(recording.samples.size(), static_cast<std::size_t>(recording.frames)) << what << ": the header counts them";
}

TEST(OutputFaults, EachEndsWithItsStatusAndLeavesEveryFileValid) {
    if (madeKit().empty()) GTEST_SKIP() << "kitgen is not built";
    // Stands for a file the user already had: 1 MiB of one repeated byte, compared byte for byte
    // afterwards, so it needn't be a real picture or recording.
    const Bytes earlier(1 << 20, 0x5A);
    struct Case {
        std::string what;
        std::function<void(const KitCopy&)> before;
        std::string line;
        int status;
        std::string message;
        std::function<void(const KitCopy&, const std::string& what, const std::string& err)> after;
    };
    // Cases without preparation or further checks use these no-ops, since calling an empty
    // std::function throws.
    const auto none = [](const KitCopy&) {};
    const auto nothing = [](const KitCopy&, const std::string&, const std::string&) {};
    // A line's status is that of its last command. That is why the pipe case exits with
    // PIPESTATUS[0], the program's status, where the pipeline alone would give head's. Dying of
    // SIGPIPE would show there as 141, not 4.
    const std::vector<Case> cases = {
        {"a pipe whose reader leaves", none,
         "K --max-ticks 2000 --trace-ports /dev/stdout demo.txt | head -c 100 >/dev/null; exit ${PIPESTATUS[0]}", 4,
         "ketoba: --trace-ports /dev/stdout: writing failed (Broken pipe)", nothing},
        {"a FIFO that nothing reads", [](const KitCopy& c) { mkfifo((c.out / "f.txt").c_str(), 0600); },
         "K --max-ticks 200 --trace-ports O/f.txt", 4,
         "f.txt: cannot be written (nothing reads that FIFO; start its reader first)", nothing},
        {"a recording at the file size limit", none, "ulimit -f 200; K --max-ticks 3000 --record-audio O/r.wav rock.txt", 4,
         "r.wav: writing failed (File too large)",
         [](const KitCopy& c, const std::string& what, const std::string&) {
             // Bash counts ulimit -f in 1024-byte blocks, so 200 stops the file at 204800 bytes.
             // Passing the limit also raises SIGXFSZ, which kills by default; status 4 therefore
             // needs a run that outlives the signal and reports the failed write.
             expectValidRecording(c.out / "r.wav", 100000, what);
         }},
        {"a trace at the file size limit", none, "ulimit -f 200; K --max-ticks 3000 --trace-ports O/t.txt rock.txt", 4,
         "t.txt: writing failed (File too large)",
         [](const KitCopy& c, const std::string& what, const std::string&) {
             EXPECT_GT(readBytes(c.out / "t.txt").size(), 100000u) << what;
             // The limit falls at a byte count, not at a line's end, so a last line cut in two
             // would fail here.
             EXPECT_TRUE(endsWithWholeLine(c.out / "t.txt")) << what;
         }},
        {"a picture at the file size limit",
         [&](const KitCopy& c) {
             // Written by the test process, before the shell sets its limit of 8 blocks (8192
             // bytes), so this 1 MiB file isn't held to it.
             writeBytes(c.out / "p.png", earlier);
             writeText(c.out / "s.txt", "20 shot " + (c.out / "p.png").string() + "\n");
         },
         "ulimit -f 8; K --max-ticks 100 --script O/s.txt", 4, "File too large",
         [&](const KitCopy& c, const std::string& what, const std::string&) {
             EXPECT_EQ(readBytes(c.out / "p.png"), earlier) << what << ": the old picture stays";
             for (const auto& entry : fs::directory_iterator(c.out))
                 EXPECT_EQ(entry.path().filename().string().find(".part"), std::string::npos) << what;
         }},
        {"an earlier take and a song that is not there",
         [&](const KitCopy& c) {
             writeBytes(c.out / "take1.wav", earlier);
             writeText(c.out / "take1.txt", "an earlier trace\n");
         },
         "K --max-ticks 2000 --record-audio O/take1.wav --trace-ports O/take1.txt nosuchsong.txt", 1,
         "File not found (NOSUCHSONG.TXT)",
         [&](const KitCopy& c, const std::string& what, const std::string&) {
             EXPECT_EQ(readBytes(c.out / "take1.wav"), earlier) << what;
             const Bytes trace = readBytes(c.out / "take1.txt");
             EXPECT_EQ(std::string(trace.begin(), trace.end()), "an earlier trace\n") << what;
         }},
        {"a trace into the kit, run twice", none,
         "K --max-ticks 100 --trace-ports KIT/trace.txt && exit 9; K --max-ticks 100 --trace-ports KIT/trace.txt", 3,
         "--max-ticks 100 ran out",
         [](const KitCopy& c, const std::string& what, const std::string&) {
             // The first run should also end nonzero, which skips "exit 9" and lets the second run
             // give the status. A first run that ended with 0 would fail the case with 9.
             EXPECT_TRUE(endsWithWholeLine(c.kit / "trace.txt")) << what;
         }},
        {"a dump into the kit, run twice", [](const KitCopy& c) { writeText(c.kit / "s.txt", "20 dump d.txt\n"); },
         "K --max-ticks 100 --script KIT/s.txt && exit 9; K --max-ticks 100 --script KIT/s.txt", 3, "--max-ticks 100 ran out",
         [](const KitCopy& c, const std::string& what, const std::string&) {
             // The size shows the second dump replaced the first: appended, the two would make
             // 129536 bytes.
             EXPECT_EQ(readBytes(c.kit / "d.txt").size(), 64768u) << what;
         }},
        {"the card moved with BLASTER unset", none, "unset BLASTER; K --max-ticks 100 --sound-card A280 D3", 3,
         "Warning: BLASTER is not set, and no sound card answers at port 220, where a card then sits", nothing},
        {"a song of one 100 KB NUL item",
         [](const KitCopy& c) { writeText(c.kit / "nul.txt", std::string(100000, '\0')); },
         "K --max-ticks 2000 nul.txt", 1, "Line buffer overflow (\\x00\\x00",
         [](const KitCopy&, const std::string& what, const std::string& err) {
             EXPECT_LT(err.size(), 300u) << what << ": the item is shown cut\n" << err;
         }},
    };
    for (const Case& c : cases) {
        // A fresh copy for each case, so that files left by one can't affect the next.
        KitCopy copy;
        c.before(copy);
        const testpc::ProgramRun run = shell(copy, c.line);
        EXPECT_EQ(run.status, c.status) << c.what << "\n" << run.err;
        EXPECT_NE(run.err.find(c.message), std::string::npos) << c.what << "\n" << run.err;
        c.after(copy, c.what, run.err);
    }
}

// A child `ketoba` that a test can signal while it runs.
struct Running {
    pid_t pid = -1;
    explicit Running(const std::vector<std::string>& arguments) {
        pid = fork();
        if (pid == 0) {
            // Sends the child's output and errors away, so they don't mix with the test's report.
            const int null = open("/dev/null", O_WRONLY);
            dup2(null, 1);
            dup2(null, 2);
            std::vector<char*> argv{const_cast<char*>(KETOBA_BINARY)};
            // The pointers lead into the caller's strings, which live until execv replaces the
            // process.
            for (const std::string& a : arguments) argv.push_back(const_cast<char*>(a.c_str()));
            argv.push_back(nullptr);
            execv(KETOBA_BINARY, argv.data());
            // Reached when execv fails. _exit skips the exit handlers and stdio buffers inherited
            // from the test program, which a plain exit would run and flush a second time.
            _exit(127);
        }
    }
    // The exit status, 1000 + the signal that killed it, or -1 for a run
    // that hung and was killed after a minute.
    int wait() {
        // Polls 600 times, 100 ms apart. Call it once per child: the first call reaps it, and its
        // pid may then pass to another process.
        int status = 0;
        for (int i = 0; i < 600; ++i) {
            if (waitpid(pid, &status, WNOHANG) == pid)
                return WIFEXITED(status) ? WEXITSTATUS(status) : 1000 + WTERMSIG(status);
            std::this_thread::sleep_for(100ms);
        }
        kill(pid, SIGKILL);
        // Blocks until the killed child is reaped, so no zombie is left.
        waitpid(pid, &status, 0);
        return -1;
    }
};

void waitForBytes(const fs::path& path, std::uintmax_t bytes) {
    // Gives up silently after 400 polls of 25 ms, about ten seconds; the caller's later checks
    // have to notice.
    for (int i = 0; i < 400; ++i) {
        std::error_code error;
        // On an error, such as a file not yet made, file_size returns the largest value, which
        // would pass the comparison; hence the test of the error too.
        if (fs::file_size(path, error) >= bytes && !error) return;
        std::this_thread::sleep_for(25ms);
    }
}

TEST(OutputFaults, ASecondRunOnOneFileIsRefusedAndTheFirstsTakeStaysWhole) {
    if (madeKit().empty()) GTEST_SKIP() << "kitgen is not built";
    KitCopy copy;
    const fs::path wav = copy.out / "r.wav";
    // The huge tick limit keeps this run going until it is signalled, so it still holds the file
    // when the second one starts.
    Running first({"--headless", "--max-ticks", "100000000", "--dir", copy.kit.string(), "--record-audio", wav.string()});
    waitForBytes(wav, 1 << 20);
    const testpc::ProgramRun second =
        testpc::runProgram(KETOBA_BINARY, {"--headless", "--dir", copy.kit.string(), "--max-ticks", "100",
                                           "--record-audio", wav.string()});
    EXPECT_EQ(second.status, 4) << second.err;
    EXPECT_EQ(second.err, "ketoba: --record-audio " + wav.string() +
                              ": cannot be written (another run is writing that file)\n");
    kill(first.pid, SIGTERM);
    // 128 + 15 = 143 means the program caught the signal and exited by itself; killed outright by
    // it, wait() would give 1015.
    EXPECT_EQ(first.wait(), 128 + SIGTERM);
    expectValidRecording(wav, 1 << 20, "the first run's take");
}

// The FIFO's reader stays but never reads: the trace's writer waits on
// the full pipe, and the run behind it; an end signal still ends it.
TEST(OutputFaults, AnEndSignalEndsARunThatWaitsOnAFullPipe) {
    if (madeKit().empty()) GTEST_SKIP() << "kitgen is not built";
    KitCopy copy;
    const fs::path fifo = copy.out / "f.txt", wav = copy.out / "r.wav";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    // Without O_NONBLOCK this open would wait for a writer, and the writer starts only below. It
    // must come before the run, which would otherwise find a FIFO without a reader.
    const int reader = open(fifo.c_str(), O_RDONLY | O_NONBLOCK);
    ASSERT_GE(reader, 0);
    Running run({"--headless", "--max-ticks", "100000000", "--dir", copy.kit.string(), "--trace-ports", fifo.string(),
                 "--record-audio", wav.string()});
    waitForBytes(wav, 1 << 20);
    // By now the pipe is long full.
    std::this_thread::sleep_for(500ms);
    kill(run.pid, SIGTERM);
    EXPECT_EQ(run.wait(), 128 + SIGTERM);
    // Closed only once the run has ended: with the reader gone, the blocked write would fail with
    // a broken pipe, and the signal would no longer be what ends the wait.
    close(reader);
    expectValidRecording(wav, 1 << 20, "the recording beside the stuck trace");
}

}  // namespace
}  // namespace reliability
