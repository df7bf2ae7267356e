// Where kitgen writes, and how much it takes: never through a link, never
// over the sounds it reads, within bounded memory whatever a header says,
// and out the full disk's way when the size the user may write runs out.
#include <gtest/gtest.h>

#include <fstream>

#include "tests/kit/kit_files.h"
#include "tests/kit/sound_fixtures.h"

using namespace kit;

namespace {

namespace fs = std::filesystem;

// One fresh set of folders for each case: a kick of the user's own to import, and a shared folder
// that must come through unchanged.
struct Place {
    testpc::TempDir dir;
    // The three paths are built from `dir.path`, so `dir` stays declared first. The constructor
    // makes `sounds` and `shared` but not `kit`: whether a kit exists beforehand is for each case
    // to decide.
    fs::path kit = dir.path / "kit", sounds = dir.path / "mine", shared = dir.path / "shared";
    Place() {
        fs::create_directories(sounds);
        fs::create_directories(shared);
        writeDrum(sounds / "kick01.wav", 0.5);
        std::ofstream(shared / "song.txt") << "shared\r\n";
    }
    // Paths relative to `folder`, sorted because a directory iterator gives no fixed order. The
    // iterator lists a link to a directory as an entry but does not go into it, so files behind a
    // link are not counted twice. `folder` must exist, or the iterator throws.
    std::vector<std::string> listing(const fs::path& folder) const {
        std::vector<std::string> names;
        for (const auto& e : fs::recursive_directory_iterator(folder)) names.push_back(fs::relative(e.path(), folder).string());
        std::sort(names.begin(), names.end());
        return names;
    }
};

std::string kitgen() { return KETOBA_KITGEN; }

// A 16-bit mono WAV header for `dataBytes` of data at `rate`, the data after it.
void writeWav(const fs::path& path, int rate, const std::vector<std::int16_t>& data, std::uint32_t dataBytes, std::uintmax_t fileBytes) {
    Bytes b;
    // WAV numbers are little-endian, so the low byte goes first. The casts keep eight bits each:
    // 44100 (0xAC44) is written as 44 AC.
    auto u16 = [&b](int v) { b.push_back(static_cast<std::uint8_t>(v & 0xFF)), b.push_back(static_cast<std::uint8_t>(v >> 8)); };
    auto u32 = [&u16](std::uint32_t v) { u16(static_cast<int>(v & 0xFFFF)), u16(static_cast<int>(v >> 16)); };
    for (char c : std::string("RIFF")) b.push_back(static_cast<std::uint8_t>(c));
    // A RIFF size leaves out its own first 8 bytes: of the 44 header bytes 36 remain, plus the
    // data. It follows the claimed length, not the length of `data`.
    u32(36 + dataBytes);
    for (char c : std::string("WAVEfmt ")) b.push_back(static_cast<std::uint8_t>(c));
    // The format chunk: 16 bytes long, PCM, one channel, the rate, the bytes a second (two for
    // each sample), 2 bytes a frame, 16 bits a sample.
    u32(16), u16(1), u16(1), u32(static_cast<std::uint32_t>(rate)), u32(static_cast<std::uint32_t>(rate) * 2), u16(2), u16(16);
    for (char c : std::string("data")) b.push_back(static_cast<std::uint8_t>(c));
    u32(dataBytes);
    // Going through uint16_t makes a negative sample its two's complement value, so -2 becomes
    // 65534 and is written as FE FF.
    for (std::int16_t s : data) u16(static_cast<std::uint16_t>(s));
    { std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(b.data()), static_cast<long>(b.size())); }
    // The stream above is closed by the end of its own statement, so its bytes are written before
    // the size is changed. `fileBytes` should be no less than the header and data together, or the
    // end of the data is cut off.
    fs::resize_file(path, fileBytes);  // the rest a hole: no disk, all zeros
}

// A sine of 0.7 radians a sample, whatever the rate, starting at an amplitude of 20000, which
// leaves room below the 16-bit limit of 32767. After n samples it has fallen by the factor exp(-n
// * perSample).
std::vector<std::int16_t> decaying(int count, double perSample) {
    std::vector<std::int16_t> s(static_cast<std::size_t>(count));
    for (int i = 0; i < count; ++i) s[static_cast<std::size_t>(i)] = static_cast<std::int16_t>(20000 * std::sin(i * 0.7) * std::exp(-i * perSample));
    return s;
}

}  // namespace

TEST(KitgenOutputs, NeverWritesThroughALinkNorOverWhatItReads) {
    struct Case {
        std::string what;
        // Prepares the place before kitgen runs; `run` then gives the arguments, and `check` looks
        // at the files afterwards.
        std::function<void(Place&)> make;
        std::function<std::vector<std::string>(const Place&)> run;
        int status;
        std::string says;  // on standard error, "" for none
        std::function<void(const Place&)> check;
    };
    auto samples = [](const Place& p) { return std::vector<std::string>{"--samples", p.sounds.string(), p.kit.string()}; };
    auto plain = [](const Place& p) { return std::vector<std::string>{p.kit.string()}; };
    // The listing shows that nothing was added to or removed from the shared folder, the bytes
    // that the song was not written through a link.
    auto sharedUntouched = [](const Place& p) {
        EXPECT_EQ(p.listing(p.shared), std::vector<std::string>{"song.txt"});
        EXPECT_EQ(readBytes(p.shared / "song.txt"), Bytes({'s', 'h', 'a', 'r', 'e', 'd', '\r', '\n'}));
    };
    // Links are treated in three ways. A data/ that is a link is refused, a song that is a link is
    // replaced by a real file when a new kit is made, and an import leaves the kit's songs as they
    // are, links included.
    const std::vector<Case> cases = {
        {"an import where data/ links to a shared folder",
         [](Place& p) { fs::create_directories(p.kit), fs::create_directory_symlink(p.shared, p.kit / "data"); }, samples, 1,
         "data: a link; kitgen writes nothing through a link", sharedUntouched},
        {"a new kit where data/ links to a shared folder",
         [](Place& p) { fs::create_directories(p.kit), fs::create_directory_symlink(p.shared, p.kit / "data"); }, plain, 1,
         "data: a link; kitgen writes nothing through a link", sharedUntouched},
        {"a new kit over a song that links to a shared one",
         [](Place& p) { fs::create_directories(p.kit), fs::create_symlink(p.shared / "song.txt", p.kit / "rock.txt"); }, plain, 0, "",
         [&sharedUntouched](const Place& p) {
             sharedUntouched(p);
             // The link itself has to go. Had kitgen opened the path for writing instead, the text
             // would have landed in the shared song.
             EXPECT_FALSE(fs::is_symlink(p.kit / "rock.txt"));
             EXPECT_EQ(readBytes(p.kit / "rock.txt"), readBytes(madeKit().dir.path / "rock.txt"));
         }},
        {"an import into a kit whose default.txt links to a shared song",
         [](Place& p) {
             ASSERT_EQ(runKitgen({p.kit.string()}), 0);
             fs::remove(p.kit / "default.txt");
             fs::create_symlink(p.shared / "song.txt", p.kit / "default.txt");
         },
         samples, 0, "",
         [&sharedUntouched](const Place& p) {
             sharedUntouched(p);
             EXPECT_TRUE(fs::is_symlink(p.kit / "default.txt"));
         }},
        {"an import of the kit's own data/",
         [](Place& p) {
             ASSERT_EQ(runKitgen({p.kit.string()}), 0);
             // The user's kick replaces the built-in one, so an import that wrote over its own
             // source would show as a change of these bytes.
             fs::copy_file(p.sounds / "kick01.wav", p.kit / "data" / "kick01.wav", fs::copy_options::overwrite_existing);
         },
         [](const Place& p) { return std::vector<std::string>{"--samples", (p.kit / "data").string(), p.kit.string()}; }, 1,
         "data: inside " + std::string(), [](const Place& p) {
             EXPECT_EQ(readBytes(p.kit / "data" / "kick01.wav"), readBytes(p.sounds / "kick01.wav")) << "the original kept";
         }},
        {"an import of a folder inside the kit's data/, named through a link",
         [](Place& p) {
             ASSERT_EQ(runKitgen({p.kit.string()}), 0);
             fs::create_directories(p.kit / "data" / "originals");
             fs::copy_file(p.sounds / "kick01.wav", p.kit / "data" / "originals" / "kick01.wav");
             // The link lies outside the kit and its path says nothing of data/, so the refusal
             // depends on resolving it to the real folder first.
             fs::create_directory_symlink(p.kit / "data" / "originals", p.dir.path / "link");
         },
         [](const Place& p) { return std::vector<std::string>{"--samples", (p.dir.path / "link").string(), p.kit.string()}; }, 1,
         "link: inside ", [](const Place& p) { EXPECT_EQ(readBytes(p.kit / "data" / "kick01.wav"), readBytes(madeKit().data("kick01.wav"))); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Place place;
        c.make(place);
        auto run = testpc::runProgram(kitgen(), c.run(place));
        EXPECT_EQ(run.status, c.status) << run.err;
        // A run that is to succeed must print nothing at all on standard error; a refusal prints
        // exactly one line.
        if (c.says.empty()) {
            EXPECT_EQ(run.err, "");
        } else {
            EXPECT_NE(run.err.find(c.says), std::string::npos) << run.err;
            EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1) << run.err;
        }
        c.check(place);
        // The whole temporary tree is searched, not just the kit, so a working file left beside
        // the kit is found too.
        for (const std::string& name : place.listing(place.dir.path))
            EXPECT_EQ(name.find(".kitgen-"), std::string::npos) << name << " left behind";
    }
}

TEST(KitgenOutputs, ReadsOnlyWhatTheKitCanHoldWhateverTheHeaderSays) {
#if defined(__SANITIZE_ADDRESS__)
    const double most = 400;  // the sanitizer's own shadow and quarantine
#else
    // In megabytes, for the peak of the whole process. It is far under the 1 GB file below, so
    // reading that file whole cannot pass.
    const double most = 150;
#endif
    struct Case {
        std::string what;
        int rate;
        // The samples really written; `fileBytes` is the full length with the hole, and the header
        // claims all of it as sound.
        int samples;
        std::uintmax_t fileBytes;
        std::string says;
    };
    // At 1 Hz, 5000 samples last 5000 s and would become some 110 million samples at 22050 Hz, so
    // a small file can ask for much memory as well. Its 10044 bytes are the header and the samples
    // exactly, with no hole.
    const std::vector<Case> cases = {
        {"a 10 KB file whose header claims 1 Hz", 1, 5000, 10044, "5000.00 s cut to 1.48 s"},
        {"1 GB of a sound and then a hole, at 44.1 kHz", 44100, 44100, std::uintmax_t(1) << 30, ""},
        {"700 s at 22050 Hz, a hole after its first two", 22050, 44100, 44 + 700ull * 22050 * 2, "700.00 s cut to 1.48 s"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Place place;
        // The short sound decays faster a sample: over 5000 samples it falls to exp(-1), about
        // 0.37, and over 44100 samples the other falls to exp(-4.41), about 0.012.
        std::vector<std::int16_t> sound = decaying(c.samples, c.rate == 1 ? 0.0002 : 0.0001);
        writeWav(place.sounds / "crash01.wav", c.rate, sound, static_cast<std::uint32_t>(c.fileBytes - 44), c.fileBytes);
        const PeakRun measured = runMeasured({kitgen(), "--samples", place.sounds.string(), place.kit.string()});
        EXPECT_EQ(measured.status, 0);
        EXPECT_LT(measured.megabytes, most);
        if (!c.says.empty()) {
            // The report's text comes from a second, ordinary run. The first kit is removed so
            // that this run starts from the same state.
            fs::remove_all(place.kit);
            auto run = testpc::runProgram(kitgen(), {"--samples", place.sounds.string(), place.kit.string()});
            EXPECT_NE(run.out.find(c.says), std::string::npos) << run.out;
        }
    }
}

TEST(KitgenOutputs, OverTheFileSizeLimitEndsAsOnAFullDiskAndLeavesNothingHalfMade) {
    struct Case {
        std::string what;
        std::function<std::vector<std::string>(const Place&)> run;
    };
    // A drumkit archive whose one sound is larger than the limit: copying it
    // out of the archive is what fails.
    auto archived = [](const Place& p) {
        // The files are made by the test's own process, before the limit is set, so the sound and
        // the archive can be larger than the limit.
        fs::create_directories(p.dir.path / "Big");
        writeDrum(p.dir.path / "Big" / "kick.wav", 0.5, 2.0);
        std::ofstream(p.dir.path / "Big" / "drumkit.xml")
            << "<drumkit_info><name>Big</name><instrumentList><instrument><name>Kick</name>"
               "<layer><filename>kick.wav</filename></layer></instrument></instrumentList></drumkit_info>";
        EXPECT_EQ(testpc::runProgram("/bin/tar", {"-czf", (p.dir.path / "Big.h2drumkit").string(), "-C", p.dir.path.string(), "Big"}).status, 0);
        return std::vector<std::string>{"--hydrogen", (p.dir.path / "Big.h2drumkit").string(), p.kit.string()};
    };
    const std::vector<Case> cases = {
        {"an import", [](const Place& p) { return std::vector<std::string>{"--samples", p.sounds.string(), p.kit.string()}; }},
        {"a new kit", [](const Place& p) { return std::vector<std::string>{p.kit.string()}; }},
        {"a drumkit archive's sounds copied out", archived},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Place place;
        // The limit is 40 blocks of 1024 bytes and holds for the shell and what it becomes. With
        // exec the status is kitgen's own, and TMPDIR brings its temporary files into the tree
        // searched below. The paths stand in single quotes, so they must not contain one.
        std::string command = "ulimit -f 40; TMPDIR='" + place.dir.path.string() + "' exec '" + kitgen() + "'";
        for (const std::string& a : c.run(place)) command += " '" + a + "'";
        auto run = testpc::runProgram("/bin/bash", {"-c", command});
        // Writing past the limit raises SIGXFSZ, which ends a process by default. A regular status
        // with "File too large" means that kitgen got the failed write as an error and could clean
        // up.
        EXPECT_EQ(run.status, 4) << run.err;
        EXPECT_NE(run.err.find("File too large"), std::string::npos) << run.err;
        // Without the leading dot of the other test's search, so that working folders under TMPDIR
        // are found as well as hidden files beside the kit.
        for (const std::string& name : place.listing(place.dir.path))
            EXPECT_EQ(name.find("kitgen-"), std::string::npos) << name << " left behind";
        // None of these cases makes the folder beforehand, so if it is there, kitgen left it.
        EXPECT_FALSE(fs::exists(place.kit)) << "no half-made kit";
    }
}
