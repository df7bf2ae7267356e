// How an output meets the file its name comes to: write-only, locked for
// the run, the old contents kept until the run is under way, never made
// through a link, and a pipe that nobody reads never holds the run.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <thread>

#include "host/outputs/audio_recording.h"
#include "host/outputs/output_file.h"
#include "host/outputs/port_trace_file.h"
#include "host/outputs/screen_files.h"
#include "tests/support/recording.h"
#include "tests/support/test_pc.h"

namespace fs = std::filesystem;

namespace {

std::string contentsOf(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void writeFile(const fs::path& path, const std::string& bytes) { std::ofstream(path, std::ios::binary) << bytes; }

pc::PortAccess access(std::uint16_t port) { return pc::PortAccess{true, port, 0x40}; }

TEST(OutputFile, OpensWhatItMayAndRefusesWhatItMayNot) {
    testpc::TempDir temp;
    const fs::path old = temp.path / "old.txt", fifo = temp.path / "fifo", dangling = temp.path / "dangling.txt",
                   linked = temp.path / "linked.txt";
    writeFile(old, "earlier");
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    fs::create_symlink(temp.path / "nowhere.txt", dangling);
    fs::create_symlink(old, linked);
    host::OutputFile held;
    std::string problem;
    ASSERT_TRUE(held.open((temp.path / "held.txt").string(), problem)) << problem;
    struct Case {
        std::string what;
        fs::path path;
        std::string problem;  // "" when it opens
        bool holdsEarlier = false;
    };
    const Case cases[] = {
        {"a new name", temp.path / "new.txt", ""},
        {"an existing file", old, "", true},
        {"a link to an existing file", linked, "", true},
        {"a device", "/dev/null", ""},
        {"a link that points at nothing", dangling, "is a link to nothing; a run never creates a file through a link"},
        {"a FIFO that nothing reads", fifo, "nothing reads that FIFO; start its reader first"},
        {"a file another run writes", temp.path / "held.txt", "another run is writing that file"},
        {"a missing folder", temp.path / "no" / "file", "No such file or directory"},
    };
    for (const Case& c : cases) {
        host::OutputFile file;
        std::string why;
        EXPECT_EQ(file.open(c.path.string(), why), c.problem.empty()) << c.what;
        EXPECT_EQ(why, c.problem) << c.what;
        if (c.problem.empty()) {
            EXPECT_EQ(file.holdsEarlier(), c.holdsEarlier) << c.what;
            EXPECT_EQ(fcntl(file.descriptor, F_GETFL) & O_ACCMODE, O_WRONLY) << c.what << ": never opened for reading";
        }
    }
    EXPECT_EQ(contentsOf(old), "earlier");
    EXPECT_FALSE(fs::exists(temp.path / "nowhere.txt")) << "nothing was made through the link";
}

TEST(OutputFile, AnExistingFileStaysAsItWasUntilTheRunBegins) {
    testpc::TempDir temp;
    struct Case {
        std::string what;
        bool begun;
    };
    for (const Case& c : {Case{"the run ended in its start-up", false}, Case{"the run got under way", true}}) {
        const fs::path wav = temp.path / "take.wav", trace = temp.path / "trace.txt";
        writeFile(wav, "an earlier take");
        writeFile(trace, "an earlier trace\n");
        host::AudioRecording recording;
        host::PortTraceFile tracing;
        std::string problem;
        ASSERT_TRUE(recording.open(wav.string(), problem)) << problem;
        ASSERT_TRUE(tracing.open(trace.string(), problem)) << problem;
        recording.write(std::vector<std::uint8_t>(100, 128));
        tracing.record(access(0x226));
        if (c.begun) {
            recording.writer->begin();
            tracing.writer->begin();
        }
        EXPECT_EQ(recording.finish(), "") << c.what;
        EXPECT_EQ(tracing.finish(), "") << c.what;
        if (c.begun) {
            EXPECT_EQ(testpc::readRecording(wav).samples.size(), 100u) << c.what;
            EXPECT_EQ(contentsOf(trace), "out 0x226 0x40\n") << c.what;
        } else {
            EXPECT_EQ(contentsOf(wav), "an earlier take") << c.what;
            EXPECT_EQ(contentsOf(trace), "an earlier trace\n") << c.what;
        }
    }
}

// A pipe's reader that leaves, and one that stays without reading: the
// first fails the write at once, the second once the run is asked to end.
TEST(OutputFile, APipeNobodyReadsNeverHoldsTheRun) {
    signal(SIGPIPE, SIG_IGN);
    struct Case {
        std::string what;
        bool readerLeaves;
        std::string problem;
    };
    const Case cases[] = {
        {"the reader left", true, "Broken pipe"},
        {"the reader stays but reads nothing", false, "nothing read what was left when the run was asked to end"},
    };
    for (const Case& c : cases) {
        int ends[2];
        ASSERT_EQ(pipe(ends), 0);
        host::PortTraceFile tracing;
        std::string problem;
        ASSERT_TRUE(tracing.open("/proc/self/fd/" + std::to_string(ends[1]), problem)) << problem;
        close(ends[1]);
        if (c.readerLeaves) close(ends[0]);
        // The end signal's handler, while the run waits on the full pipe.
        std::thread signal([&c] {
            if (c.readerLeaves) return;
            std::this_thread::sleep_for(std::chrono::milliseconds(300));
            host::stopOutputWaits();
        });
        // Far more than a pipe holds, and more than the writer queues.
        for (int i = 0; i < 2'000'000 && !tracing.failed(); ++i) tracing.record(access(0x22C));
        EXPECT_EQ(tracing.finish(), c.problem) << c.what;
        signal.join();
        host::stopOutputWaits(false);
        if (!c.readerLeaves) close(ends[0]);
    }
}

// Pictures and dumps are written whole beside their name and then put in
// place: a link keeps pointing at the file it names, and a name that is
// taken while the file is written is left to whoever took it.
TEST(ScreenFiles, AreWrittenWholeAndNeverThroughALink) {
    testpc::TempDir temp;
    const fs::path old = temp.path / "old.bin", target = temp.path / "target.bin", link = temp.path / "link.bin",
                   dangling = temp.path / "dangling.bin";
    writeFile(old, "earlier");
    chmod(old.c_str(), 0640);
    writeFile(target, "earlier");
    fs::create_symlink(target, link);
    fs::create_symlink(temp.path / "nowhere.bin", dangling);
    struct Case {
        std::string what;
        fs::path path;
        std::string problem;  // what the report ends with; "" when written
    };
    const Case cases[] = {
        {"a new name", temp.path / "new.bin", ""},
        {"an existing file", old, ""},
        {"a link to a file", link, ""},
        {"a device", "/dev/null", ""},
        {"a name taken by a link meanwhile", dangling, "the name was taken meanwhile, and is left as it is"},
        {"a full device", "/dev/full", "No space left on device"},
    };
    const std::vector<std::uint8_t> bytes = {'n', 'e', 'w'};
    for (const Case& c : cases) {
        std::string problem;
        EXPECT_EQ(host::writeBytes(c.path.string(), bytes, problem), c.problem.empty()) << c.what;
        EXPECT_EQ(problem, c.problem.empty() ? "" : c.path.string() + ": " + c.problem) << c.what;
    }
    EXPECT_EQ(contentsOf(temp.path / "new.bin"), "new");
    EXPECT_EQ(contentsOf(old), "new");
    EXPECT_EQ(fs::status(old).permissions() & fs::perms::all, fs::perms(0640)) << "the old file's mode stays";
    EXPECT_TRUE(fs::is_symlink(link));
    EXPECT_EQ(contentsOf(target), "new");
    EXPECT_FALSE(fs::exists(temp.path / "nowhere.bin"));
    for (const auto& entry : fs::directory_iterator(temp.path))
        EXPECT_EQ(entry.path().filename().string().find(".part"), std::string::npos) << entry.path();
}

// A dump into a FIFO whose reader stays but reads nothing waits, as a
// pipe does, until the run is asked to end.
TEST(ScreenFiles, AFifoThatIsNotReadHoldsTheRunOnlyUntilItIsAskedToEnd) {
    testpc::TempDir temp;
    const fs::path fifo = temp.path / "fifo";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    const int reader = open(fifo.c_str(), O_RDONLY | O_NONBLOCK);
    ASSERT_GE(reader, 0);
    std::thread signal([] {
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        host::stopOutputWaits();
    });
    std::string problem;
    EXPECT_FALSE(host::writeBytes(fifo.string(), std::vector<std::uint8_t>(1 << 20, 7), problem));
    EXPECT_EQ(problem, fifo.string() + ": nothing read it when the run was asked to end");
    signal.join();
    host::stopOutputWaits(false);
    close(reader);
}

}  // namespace
