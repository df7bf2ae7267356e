// Which files a run's outputs may write over: nothing that the run reads
// or that belongs to a kit, by the file a name comes to through its links;
// anything else, a trace or dump of an earlier run in the kit included.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "host/run/output_checks.h"
#include "tests/support/test_pc.h"

namespace fs = std::filesystem;

namespace {

// Builds a tree of two kits, songs, links and earlier outputs in a temporary folder, then asks
// checkOutputs whether a port trace may go to a given name. check passes that name in HostOptions,
// with the user's kit as the directory and the system kit as a read-only one. The answer is empty
// for yes, or a message with the option, the name and the reason. Links count as the file they
// lead to, so the table reaches some files by several names. The last test tries looksLikeSong
// alone, on the first bytes of a file.
void writeFile(const fs::path& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary) << bytes;
}

// A user's kit over a shared one: the user's data/ is a link to a folder
// elsewhere, and one of its songs a link to a song elsewhere.
struct Kits {
    // Must stay the first member: members are initialised in the order of declaration, and the
    // paths below are built from temp.path.
    testpc::TempDir temp;
    fs::path user = temp.path / "user", shared = temp.path / "shared", system = temp.path / "system",
             out = temp.path / "out";
    Kits() {
        // The user's kit gets no data folder here, because the link made next needs that name
        // free.
        for (const fs::path& dir : {user, shared / "data", shared / "songs", system / "data", out})
            fs::create_directories(dir);
        fs::create_directory_symlink(shared / "data", user / "data");
        writeFile(shared / "data" / "kick01.wav", "RIFF");
        writeFile(user / "default.txt", "1\r\n2\r\n3\r\n4\r\n");
        writeFile(user / "rock.txt", "5\r\n3\r\n-1\r\n");
        writeFile(shared / "songs" / "jazz.txt", "1,2,-1");
        fs::create_symlink(shared / "songs" / "jazz.txt", user / "jazz.txt");
        writeFile(user / "trace.txt", "out 0x226 0x01\nin 0x22E 0x80\n");
        // The length 4 is needed because the literal starts with zero bytes, where a plain C
        // string would end. The file comes to 104 bytes.
        writeFile(user / "d.txt", std::string("\0\0\x07\x30", 4) + std::string(100, '\x01'));
        writeFile(user / "empty.txt", "");
        writeFile(system / "default.txt", "1\r\n2\r\n3\r\n4\r\n");
        writeFile(system / "funk.txt", "2,4,-1");
        writeFile(system / "data" / "snare01.wav", "RIFF");
        writeFile(out / "old.wav", "RIFF");
        writeFile(out / "my song.txt", "1,-1");
        // Two links in a row: this one leads to data/new.wav in the user's kit, and that data/
        // leads on to the shared folder. new.wav itself does not exist, so the check has to place
        // a file that is not there yet.
        fs::create_symlink(user / "data" / "new.wav", out / "into-data.wav");
        fs::create_symlink(temp.path / "nowhere.wav", out / "nowhere.wav");
        fs::create_symlink(user / "rock.txt", out / "song-link.txt");
    }
};

std::string check(const Kits& kits, const std::string& traceName, const std::vector<std::string>& tail = {}) {
    host::HostOptions options;
    options.tracePorts = traceName;
    options.programWords = tail;
    options.readOnlyDirs = {kits.system.string()};
    // Pairs a short DOS name with the host file behind it. The file lies in neither kit, yet the
    // run reads it, so its full path must be refused.
    options.namedFiles = {{"MYSONG~1.TXT", (kits.out / "my song.txt").string()}};
    return host::checkOutputs(options, kits.user.string(), {});
}

TEST(OutputChecks, RefuseWhatTheRunReadsOrTheKitHoldsAndNothingElse) {
    Kits kits;
    struct Case {
        std::string what, name;
        // Otherwise the start of the reason, without the option and name that come before it in
        // the message.
        std::string refusal;  // "" when the file may be written
        std::vector<std::string> tail = {};
    };
    const std::string data = "the kit's data/ folder is the program's own";
    const std::string reads = "the program reads that file";
    const std::string song = "is a song of the kit";
    // rock.txt appears twice: with no tail it is refused as a song, but once the tail names it, as
    // a file the program reads, so that reason comes first. With no song named, demo.txt counts as
    // read even though neither kit holds one. Funk.txt would be new in the user's kit, but matches
    // the second kit's funk.txt without regard to case.
    const Case cases[] = {
        {"an earlier run's trace in the kit", "trace.txt", ""},
        {"an earlier run's dump in the kit", "d.txt", ""},
        {"an empty text file", "EMPTY.TXT", ""},
        {"a new name in the kit", "new.txt", ""},
        {"a file elsewhere", (kits.out / "old.wav").string(), ""},
        {"the terminal or a pipe", "/dev/stdout", ""},
        {"a song of the kit", "rock.txt", song},
        {"a song in other case", "ROCK.TXT", song},
        {"a song through a link to it", (kits.out / "song-link.txt").string(), song},
        {"a song's shared target", (kits.shared / "songs" / "jazz.txt").string(), song},
        {"a song of the second kit", (kits.system / "funk.txt").string(), song},
        {"a new file over a song of the second kit", "Funk.txt", song},
        {"the second kit's demo.txt", (kits.system / "demo.txt").string(), reads},
        {"the song named", "rock.txt", reads, {"rock.txt"}},
        {"a song named by its path", (kits.out / "my song.txt").string(), reads},
        {"demo.txt when no song is named", "demo.txt", reads},
        {"default.txt", "default.txt", reads},
        {"the second kit's default.txt", (kits.system / "default.txt").string(), reads},
        {"data/ by its name", "data/new.wav", data},
        {"data/'s shared folder", (kits.shared / "data" / "kick01.wav").string(), data},
        {"a new file in data/'s shared folder", (kits.shared / "data" / "other.wav").string(), data},
        {"the second kit's data/", (kits.system / "data" / "snare01.wav").string(), data},
        {"a dangling link into data/", (kits.out / "into-data.wav").string(), data},
        {"a dangling link elsewhere", (kits.out / "nowhere.wav").string(),
         "is a link to " + (kits.temp.path / "nowhere.wav").string() + ", which is not there"},
    };
    for (const Case& c : cases) {
        const std::string problem = check(kits, c.name, c.tail);
        if (c.refusal.empty()) {
            EXPECT_EQ(problem, "") << c.what;
        } else {
            // rfind with position 0 can match only at the very start, so 0 means that the message
            // begins with this text. What follows the reason is left open.
            EXPECT_EQ(problem.rfind("--trace-ports " + c.name + ": " + c.refusal, 0), 0u) << c.what << ": " << problem;
        }
    }
}

TEST(OutputChecks, ASongIsTextWhoseFirstItemBeginsLikeANumber) {
    struct Case {
        std::string head;
        bool song;
    };
    // 12 followed by a control byte starts like a number but is no text, so both conditions count.
    // The byte order mark stands in a literal of its own because the 5 after it would otherwise be
    // read as a further hex digit.
    const Case cases[] = {
        {"5\r\n3\r\n-1\r\n", true},
        {"  -1\r\n", true},
        {",1,2,-1", true},  // an empty first item is a rest
        {"+3 .5 1e2", true},
        {"\r\n\r\n7", true},
        {"\xEF\xBB\xBF" "5\r\n-1\r\n", true},  // saved with a byte order mark
        {"out 0x22C 0x40\nin 0x22A 0xAA\n", false},  // a port trace
        {std::string("\0\0\x10", 3), false},             // a dump
        {"12\x01", false},
        {"", false},
        {"   \r\n", false},
        {"x,1,2", false},
    };
    for (const Case& c : cases) EXPECT_EQ(host::looksLikeSong(c.head), c.song) << c.head;
}

}  // namespace
