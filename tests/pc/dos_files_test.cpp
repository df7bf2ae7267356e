// DOS file semantics over a real directory.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <algorithm>
#include <cstring>
#include <functional>
#include <iterator>
#include <map>

#include "pc/dos_files.h"
#include "tests/support/test_pc.h"

namespace {

namespace fs = std::filesystem;

// Runs pc::DosFiles against temporary directories and checks both what a handle gives and what is
// left on disk. A DOS name is resolved to a host file, then opened as text, which fails with -1 if
// there is nothing to read, or raw, which still gives a handle and may create the file. Reads,
// length and close go through the handle, while remove takes a name again and depends on what the
// same DosFiles object created earlier. Later tests add links, read-only folders behind the
// working directory and names tied to a host path.
struct Files : ::testing::Test {
    testpc::TempDir dir;
    pc::DosFiles files{dir.path.string()};
    // Binary mode keeps \r\n as written. The temporary stream closes at the end of the statement,
    // so the bytes are on disk before a test opens the file. An existing file is replaced.
    void write(const std::string& name, const std::string& bytes) {
        fs::create_directories((dir.path / name).parent_path());
        std::ofstream(dir.path / name, std::ios::binary) << bytes;
    }
    // Bytes come back as 0 to 255 in a 16-bit value, so 0xFF is data and only a negative value
    // ends the loop. The handle stays open at its end, which lets tests read on from there.
    std::string textOf(std::int16_t handle) {
        std::string out;
        for (std::int16_t b; (b = files.readTextByte(handle)) >= 0;) out += static_cast<char>(b);
        return out;
    }
};

// A backslash separates components just as a slash does, and the folder's case is as free as the
// file's.
TEST_F(Files, NamesMatchCaseInsensitivelyComponentByComponent) {
    write("Data/Kick01.WAV", "k");
    write("demo.txt", "d");
    for (const char* name : {"data/kick01.wav", "DATA/KICK01.WAV", "data\\Kick01.wav", "DaTa/kIcK01.wAv"}) {
        std::int16_t h = files.openText(name);
        ASSERT_GE(h, 0) << name;
        EXPECT_EQ(textOf(h), "k");
        files.close(h);
    }
    std::int16_t h = files.openText("DEMO.TXT");
    EXPECT_EQ(textOf(h), "d");
}

TEST_F(Files, TheExactSpellingWinsOverOtherMatches) {
    write("song.txt", "lower");
    write("SONG.TXT", "upper");
    EXPECT_EQ(textOf(files.openText("SONG.TXT")), "upper");
    EXPECT_EQ(textOf(files.openText("song.txt")), "lower");
    // Neither file is spelled this way, so the first in name order is taken, and capitals sort
    // before small letters: "SONG.TXT" comes before "song.txt".
    EXPECT_EQ(textOf(files.openText("Song.txt")), "upper") << "first in name order";
}

TEST_F(Files, NoNameLeavesTheWorkingDirectory) {
    write("inside.txt", "x");
    // The folder exists so that "sub/../inside.txt" is refused for its "..", not for a missing
    // folder, even though the path would end up inside again.
    fs::create_directories(dir.path / "sub");
    for (const char* name : {"../inside.txt", "sub/../inside.txt", "/etc/passwd", "\\inside.txt", "C:inside.txt",
                             "c:\\inside.txt", "", "sub/", "inside.txt/"}) {
        EXPECT_EQ(files.openText(name), -1) << name;
        // A failed open could also mean a missing file, so the resolver itself has to refuse the
        // name.
        EXPECT_FALSE(files.resolve(name, true)) << name;
    }
    EXPECT_GE(files.openText("./inside.txt"), 0);
}

TEST_F(Files, TextOpenOfAMissingFileOrADirectoryFails) {
    fs::create_directories(dir.path / "data");
    EXPECT_EQ(files.openText("missing.txt"), -1);
    EXPECT_EQ(files.openText("data"), -1);
    EXPECT_EQ(files.openText("nodir/x.txt"), -1);
}

// The folder is matched to the existing "data", while the new file takes its spelling from the
// name given, "NEW.AWD".
TEST_F(Files, RawOpenCreatesAMissingFileEmptyInTheResolvedDirectory) {
    fs::create_directories(dir.path / "data");
    std::int16_t h = files.openRaw("DATA/NEW.AWD");
    EXPECT_EQ(files.length(h), 0);
    files.close(h);
    EXPECT_TRUE(fs::exists(dir.path / "data" / "NEW.AWD"));
    EXPECT_EQ(fs::file_size(dir.path / "data" / "NEW.AWD"), 0u);
}

TEST_F(Files, RawOpenThatCannotCreateReadsAsEmpty) {
    std::int16_t h = files.openRaw("nodir/ketoba.pal");
    // Unlike a text open, a raw open gives a usable handle even when there is no file behind it.
    // Reads through it must fill the buffer with zeros, and the missing folder must not be made.
    ASSERT_GE(h, 0);
    EXPECT_EQ(files.length(h), 0);
    std::uint8_t bytes[4] = {1, 2, 3, 4};
    files.readRaw(h, 0, bytes, 4);
    EXPECT_EQ(bytes[0] | bytes[1] | bytes[2] | bytes[3], 0);
    EXPECT_FALSE(fs::exists(dir.path / "nodir"));
}

TEST_F(Files, RawReadsBeyondTheEndGiveZeros) {
    write("w.wav", "ABCDEF");
    std::int16_t h = files.openRaw("W.WAV");
    EXPECT_EQ(files.length(h), 6);
    // The 0xEE filling shows that the tail is really overwritten: from offset 4 of six bytes come
    // 'E' and 'F', then six zeros.
    std::vector<std::uint8_t> bytes(8, 0xEE);
    files.readRaw(h, 4, bytes.data(), 8);
    EXPECT_EQ(bytes, (std::vector<std::uint8_t>{'E', 'F', 0, 0, 0, 0, 0, 0}));
    files.readRaw(h, 100, bytes.data(), 2);
    EXPECT_EQ(bytes[0], 0);
    EXPECT_EQ(bytes[1], 0);
}

TEST_F(Files, TextReadingGivesTheBytesAsTheyAreUpToByte26) {
    // The literal is split because "\x1a3" would be read as a single hex escape. The length of 8
    // takes in byte 26 and the '3' behind it.
    write("t.txt", std::string("1\r\n\xff\n2\x1a" "3", 8));
    std::int16_t h = files.openText("t.txt");
    EXPECT_EQ(files.peekTextByte(h), '1');
    EXPECT_EQ(files.peekTextByte(h), '1') << "peeking does not move on";
    EXPECT_EQ(textOf(h), std::string("1\r\n\xff\n2"));
    EXPECT_EQ(files.readTextByte(h), -1) << "byte 26 stays the end";
    // The length counts the whole file, including what text reading stops short of.
    EXPECT_EQ(files.length(h), 8);
}

// DOS keeps handles 0 to 4 for its standard devices, so files begin at 5. A closed handle is given
// out again, here 5 while 6 is still open.
TEST_F(Files, HandlesStartAtFiveAndAreReused) {
    write("a", "");
    std::int16_t first = files.openText("a");
    std::int16_t second = files.openRaw("b");
    EXPECT_EQ(first, 5);
    EXPECT_EQ(second, 6);
    files.close(first);
    EXPECT_EQ(files.openText("A"), 5);
    files.close(42);  // closing what is not open is harmless
}

TEST_F(Files, TextFilesReadTheSameAcrossEveryBlockBoundary) {
    // Longer than a few blocks of any size a reader may take, with byte 26
    // at and around the places where blocks meet.
    std::string song;
    // Each round adds three bytes, so the song stops at 20001 bytes. The changing digit makes a
    // skipped or repeated block visible.
    for (int i = 0; song.size() < 20000; ++i) song += std::to_string(i % 10) + "\r\n";
    write("long.txt", song);
    std::int16_t h = files.openText("LONG.TXT");
    EXPECT_EQ(textOf(h), song);
    EXPECT_EQ(files.length(h), static_cast<std::int32_t>(song.size()));
    // These are the last byte of a 4096-byte block, the first and second of the next one, and the
    // starts of the two blocks after that.
    for (std::size_t at : {std::size_t{4095}, std::size_t{4096}, std::size_t{4097}, std::size_t{8192}, std::size_t{12288}}) {
        std::string cut = song;
        cut[at] = 26;
        write("cut.txt", cut);
        std::int16_t c = files.openText("cut.txt");
        EXPECT_EQ(textOf(c), song.substr(0, at)) << at;
        EXPECT_EQ(files.readTextByte(c), -1) << at;
        files.close(c);
    }
}

TEST_F(Files, ATextFileThatGrowsAfterItsEndWasReadStillEndsThere) {
    write("s.txt", "1\r\n");
    std::int16_t h = files.openText("s.txt");
    EXPECT_EQ(textOf(h), "1\r\n");
    std::ofstream(dir.path / "s.txt", std::ios::app) << "2\r\n";
    // The handle has already met its end, so bytes appended later must not bring it back to life.
    EXPECT_EQ(files.peekTextByte(h), -1);
    files.close(h);
    EXPECT_EQ(textOf(files.openText("s.txt")), "1\r\n2\r\n") << "a new open sees it";
}

// Sparse files: only their length costs anything.
TEST_F(Files, LengthsPastTheDosRangeReportTheLargestItHolds) {
    constexpr std::uint64_t GiB = 1ull << 30;
    const std::int32_t largest = 0x7FFFFFFF;
    // Sizes past 32 bits are here to catch truncation: 4 GiB + 1 would come out as 1 and 8 GiB + 2
    // as 2, while 3 GiB would turn negative in a signed 32-bit length.
    struct Case {
        std::uint64_t size;
        std::int32_t length;
    } cases[] = {
        {0, 0}, {1, 1}, {2, 2}, {0x7FFFFFFF, largest}, {0x80000000, largest}, {3 * GiB, largest},
        {4 * GiB, largest}, {4 * GiB + 1, largest}, {8 * GiB, largest}, {8 * GiB + 2, largest},
    };
    for (const Case& c : cases) {
        write("data/ketoba.bmp", "BM");
        // Resizing cuts "BM" down to nothing or to 'B' for the smallest sizes and otherwise
        // extends the file with a hole that reads as zeros.
        fs::resize_file(dir.path / "data/ketoba.bmp", c.size);
        for (bool text : {false, true}) {
            std::int16_t h = text ? files.openText("data/ketoba.bmp") : files.openRaw("data/ketoba.bmp");
            EXPECT_EQ(files.length(h), c.length) << c.size << (text ? " text" : " raw");
            std::uint8_t bytes[4] = {9, 9, 9, 9};
            files.readRaw(h, 0, bytes, 4);
            EXPECT_EQ(bytes[0], c.size > 0 ? 'B' : 0) << c.size;
            // The last bytes of the range read as they are; past it, nothing.
            files.readRaw(h, largest - 2, bytes, 4);
            EXPECT_EQ(bytes[0] | bytes[1] | bytes[2] | bytes[3], 0) << c.size;
            files.close(h);
            // The file was there before the open, so remove must refuse it even at size 0.
            EXPECT_FALSE(files.remove("data/ketoba.bmp")) << c.size;
        }
        EXPECT_EQ(fs::file_size(dir.path / "data/ketoba.bmp"), c.size);
    }
}

// What an open made, empty and unchanged, is removed; nothing else is.
TEST_F(Files, DeleteRemovesOnlyTheEmptyFileThatAnOpenHereMade) {
    testpc::TempDir outside;
    struct Case {
        const char* what;
        std::function<void()> before;  // the kit as the program finds it
        std::function<void()> after;   // what happens between the open and the delete
        bool removed;
        const char* left;              // the entry left at data/ketoba.bmp: "none", "file" or "link"
    } cases[] = {
        {"made by the open", [] {}, [] {}, true, "none"},
        {"made by the open under another spelling", [] {}, [] {}, true, "none"},
        {"empty, there before", [&] { write("data/ketoba.bmp", ""); }, [] {}, false, "file"},
        {"made, then written to", [] {}, [&] { write("data/ketoba.bmp", "x"); }, false, "file"},
        {"made, then replaced by another empty file",
         [] {},
         [&] {
             // Name and size are the same as before, so those two alone cannot decide whether this
             // is the file that the open made.
             fs::remove(dir.path / "data/ketoba.bmp");
             write("data/ketoba.bmp", "");
         },
         false, "file"},
        {"made, then replaced by a link to it",
         [] {},
         [&] {
             // Following the link would lead to the very file that the open made, still empty.
             // Remove has to look at the entry itself and leave the link alone.
             fs::rename(dir.path / "data/ketoba.bmp", dir.path / "data/real.bmp");
             fs::create_symlink("real.bmp", dir.path / "data/ketoba.bmp");
         },
         false, "link"},
        {"a link that leads out",
         [&] { fs::create_symlink(outside.path / "pic.bmp", dir.path / "data/ketoba.bmp"); }, [] {}, false, "link"},
        {"a link to an empty file inside",
         [&] {
             write("data/empty.bmp", "");
             fs::create_symlink("empty.bmp", dir.path / "data/ketoba.bmp");
         },
         [] {}, false, "link"},
    };
    for (const Case& c : cases) {
        fs::remove_all(dir.path / "data");
        fs::create_directories(dir.path / "data");
        // A new object for each case starts with no record of created files, so nothing carries
        // over from the case before.
        pc::DosFiles fresh{dir.path.string()};
        c.before();
        std::int16_t h = fresh.openRaw("data/ketoba.bmp");
        EXPECT_EQ(fresh.length(h), 0) << c.what;
        fresh.close(h);
        c.after();
        // The word "spelling" in a case's description selects the other name, so rewording that
        // description changes what is tested.
        const bool otherSpelling = std::string(c.what).find("spelling") != std::string::npos;
        EXPECT_EQ(fresh.remove(otherSpelling ? "DATA/KETOBA.BMP" : "data/ketoba.bmp"), c.removed) << c.what;
        // symlink_status does not follow the link, so a link that leads nowhere still counts as an
        // entry and is told apart from a file.
        const auto status = fs::symlink_status(dir.path / "data/ketoba.bmp");
        const std::string left = !fs::exists(status) ? "none" : fs::is_symlink(status) ? "link" : "file";
        EXPECT_EQ(left, c.left) << c.what;
        EXPECT_FALSE(fs::exists(outside.path / "pic.bmp")) << c.what;
        // After a successful delete there is nothing left to remove, and after a refusal the
        // answer must stay the same.
        EXPECT_FALSE(fresh.remove("data/ketoba.bmp")) << c.what << ": a second time";
    }
    EXPECT_FALSE(files.remove("../x"));
}

// Links of any kind are read wherever they lead; nothing is ever made or
// removed through one.
TEST_F(Files, LinksAreReadWhereverTheyLeadButNothingIsMadeThroughOne) {
    // One relative target below climbs out with "..", which works only while both temporary
    // directories share a parent. The hard link also needs them on one file system.
    testpc::TempDir outside;
    std::ofstream(outside.path / "secret.txt") << "outside";
    fs::create_directories(outside.path / "data");
    std::ofstream(outside.path / "data/kick01.wav") << "outside";
    // The temporary path may itself contain links, so absolute targets are built from its resolved
    // form.
    const fs::path real = fs::canonical(dir.path);
    write("data/real.txt", "inside");
    write("top.txt", "top");
    fs::create_directories(dir.path / "assets");
    write("assets/pow.awd", "assets");

    enum Kind { symbolic, hard };
    struct Case {
        Kind kind;
        const char* link;    // the link made in the kit
        std::string target;
        const char* name;    // the DOS name opened
        const char* reads;   // what it reads; "" for nothing (text open fails, raw open reads empty)
    } cases[] = {
        {symbolic, "default.txt", (outside.path / "secret.txt").string(), "default.txt", "outside"},
        {symbolic, "default.txt", "../" + outside.path.filename().string() + "/secret.txt", "DEFAULT.TXT", "outside"},
        {symbolic, "songs", outside.path.string(), "songs/secret.txt", "outside"},
        {symbolic, "sounds", (outside.path / "data").string(), "SOUNDS/KICK01.WAV", "outside"},
        {hard, "data/hard.txt", (outside.path / "secret.txt").string(), "data/HARD.TXT", "outside"},
        {symbolic, "data/alias.txt", "real.txt", "DATA/ALIAS.TXT", "inside"},
        {symbolic, "data/alias.txt", "./../data/./real.txt", "data/alias.txt", "inside"},
        {symbolic, "data/alias.txt", "../top.txt", "data/alias.txt", "top"},
        {symbolic, "data/alias.txt", (real / "data/real.txt").string(), "data/alias.txt", "inside"},
        {symbolic, "data/alias.txt", (real / "../" / real.filename() / "top.txt").string(), "data/alias.txt", "top"},
        {symbolic, "songs", "data", "Songs/Real.txt", "inside"},
        {symbolic, "sprites", "assets", "sprites/POW.AWD", "assets"},
        // Nothing to read: a raw open makes nothing, neither at the link's
        // target nor beyond a linked folder.
        {symbolic, "data/kick01.wav", (outside.path / "out.wav").string(), "data/kick01.wav", ""},
        {symbolic, "songs", outside.path.string(), "songs/new.txt", ""},
        {symbolic, "songs", "data", "songs/new.awd", ""},
        {symbolic, "data/gone.wav", "missing.wav", "data/gone.wav", ""},
        {symbolic, "data/loop.txt", "loop.txt", "data/loop.txt", ""},
        {symbolic, "data/up.txt", "..", "data/up.txt", ""},
        {symbolic, "data/self.txt", ".", "data/self.txt", ""},
    };
    // The iterator lists a linked folder as one entry without going into it, so the kit's list
    // does not take in what lies outside. Sorting is needed because directory order is
    // unspecified.
    auto entriesBelow = [](const fs::path& root) {
        std::vector<std::string> entries;
        for (const auto& entry : fs::recursive_directory_iterator(root)) entries.push_back(entry.path().string());
        std::sort(entries.begin(), entries.end());
        return entries;
    };
    const auto outsideBefore = entriesBelow(outside.path);
    for (const Case& c : cases) {
        const std::string what = std::string(c.link) + " -> " + c.target + ", " + c.name;
        const fs::path link = dir.path / c.link;
        if (c.kind == symbolic) fs::create_symlink(c.target, link);
        if (c.kind == hard) fs::create_hard_link(c.target, link);
        // Taken after the link is made, so the link belongs to the expected state and its loss
        // would show.
        const auto kitBefore = entriesBelow(dir.path);
        {
            pc::DosFiles fresh{dir.path.string()};
            std::int16_t t = fresh.openText(c.name);
            if (*c.reads) {
                ASSERT_GE(t, 0) << what;
                std::string got;
                for (std::int16_t b; (b = fresh.readTextByte(t)) >= 0;) got += static_cast<char>(b);
                EXPECT_EQ(got, c.reads) << what;
            } else {
                EXPECT_EQ(t, -1) << what;
            }
            // The raw open comes last because it is the one that could create something. Its
            // length must equal that of the expected text, hence 0 where nothing can be read.
            std::int16_t r = fresh.openRaw(c.name);
            EXPECT_EQ(fresh.length(r), static_cast<std::int32_t>(std::strlen(c.reads))) << what;
            fresh.close(r);
            EXPECT_FALSE(fresh.remove(c.name)) << what;
        }
        EXPECT_EQ(entriesBelow(dir.path), kitBefore) << what << ": nothing made or removed in the kit";
        EXPECT_EQ(entriesBelow(outside.path), outsideBefore) << what << ": nothing made outside";
        // This removes the link and not its target, which frees the name for the next case;
        // several cases use data/alias.txt.
        fs::remove(link);
    }
    EXPECT_EQ(std::ifstream(outside.path / "secret.txt").get(), 'o');
}

// The working directory is looked in first and is the only one changed;
// the read-only folders after it are read in place.
struct Layers : ::testing::Test {
    testpc::TempDir user;
    testpc::TempDir system;
    testpc::TempDir elsewhere;
    static void put(const fs::path& root, const std::string& name, const std::string& bytes) {
        fs::create_directories((root / name).parent_path());
        std::ofstream(root / name, std::ios::binary) << bytes;
    }
    // Maps each relative path to its contents, or to "folder" for a directory, so comparing two
    // maps compares names and bytes at once.
    static std::map<std::string, std::string> filesBelow(const fs::path& root) {
        std::map<std::string, std::string> files;
        for (const auto& entry : fs::recursive_directory_iterator(root)) {
            std::ifstream in(entry.path(), std::ios::binary);
            files[fs::relative(entry.path(), root).string()] =
                entry.is_directory() ? "folder" : std::string(std::istreambuf_iterator<char>(in), {});
        }
        return files;
    }
    static std::string textOf(pc::DosFiles& files, const std::string& name) {
        std::int16_t h = files.openText(name);
        // "(none)" keeps a failed open apart from an empty file, which gives "".
        if (h < 0) return "(none)";
        std::string out;
        for (std::int16_t b; (b = files.readTextByte(h)) >= 0;) out += static_cast<char>(b);
        files.close(h);
        return out;
    }
};

TEST_F(Layers, ANameIsTheWorkingDirectorysFirstThenEachReadOnlyFoldersInOrder) {
    testpc::TempDir second;
    put(system.path, "default.txt", "system");
    put(system.path, "DATA/kick01.wav", "system kick");
    put(system.path, "rock.txt", "system rock");
    put(second.path, "rock.txt", "second rock");
    put(second.path, "funk.txt", "second funk");
    put(user.path, "default.txt", "user");
    put(user.path, "mine.txt", "user song");
    const auto systemBefore = filesBelow(system.path);
    // The order of the list is the order of the search: rock.txt is in both folders, and the first
    // one, system, wins.
    pc::DosFiles files{user.path.string(), {system.path.string(), second.path.string()}};
    struct Case {
        const char* name;
        const char* reads;
    } cases[] = {
        {"DEFAULT.TXT", "user"},        {"mine.txt", "user song"},  {"data/KICK01.WAV", "system kick"},
        {"ROCK.TXT", "system rock"},    {"funk.txt", "second funk"}, {"nosuch.txt", "(none)"},
    };
    for (const Case& c : cases) EXPECT_EQ(textOf(files, c.name), c.reads) << c.name;
    EXPECT_EQ(filesBelow(system.path), systemBefore);
}

TEST_F(Layers, WhatAnOpenMakesIsMadeInTheWorkingDirectoryOnly) {
    put(system.path, "DATA/ketoba.pal", "palette");
    put(system.path, "Songs/old.txt", "x");
    const auto systemBefore = filesBelow(system.path);
    struct Case {
        const char* name;
        const char* made;  // below the user's folder; "" nothing
    } cases[] = {
        {"data/NEW.AWD", "DATA/NEW.AWD"},      // the folder made as the read-only one spells it
        {"songs/new.wav", "Songs/new.wav"},
        {"top.awd", "top.awd"},
        {"nodir/x.awd", ""},                   // no layer has the folder
        {"data/ketoba.pal", ""},               // there already: read in place
    };
    for (const Case& c : cases) {
        fs::remove_all(user.path);
        fs::create_directories(user.path);
        pc::DosFiles files{user.path.string(), {system.path.string()}};
        std::int16_t h = files.openRaw(c.name);
        // 7 is the length of "palette", read from the system folder without a copy appearing in
        // the user's.
        EXPECT_EQ(files.length(h), std::string(c.name) == "data/ketoba.pal" ? 7 : 0) << c.name;
        files.close(h);
        std::map<std::string, std::string> expected;
        if (*c.made) {
            // For "DATA/NEW.AWD" this expects the folder "DATA" and the empty file. A name without
            // a folder, such as "top.awd", has an empty parent, and that entry is erased again.
            expected[fs::path(c.made).parent_path().string()] = "folder";
            expected[c.made] = "";
            expected.erase("");
        }
        EXPECT_EQ(filesBelow(user.path), expected) << c.name;
        EXPECT_EQ(files.remove(c.name), *c.made != 0) << c.name;
        // With an empty made, the path is the user's folder itself, which does exist, so the
        // second condition keeps those cases from failing.
        EXPECT_FALSE(fs::exists(user.path / c.made) && *c.made) << c.name << ": removed again";
        EXPECT_EQ(filesBelow(system.path), systemBefore) << c.name;
    }
}

TEST_F(Layers, TheWorkingDirectoryIsNeverMadeThroughALink) {
    put(system.path, "data/ketoba.pal", "palette");
    // The folder that a new file would go into is a link here, so the raw open has to give an
    // empty handle and create nothing on the far side.
    fs::create_symlink(elsewhere.path, user.path / "data");
    pc::DosFiles files{user.path.string(), {system.path.string()}};
    std::int16_t h = files.openRaw("data/new.awd");
    EXPECT_EQ(files.length(h), 0);
    EXPECT_TRUE(fs::is_empty(elsewhere.path)) << "nothing made through the user's link";
    EXPECT_TRUE(fs::is_symlink(user.path / "data"));
}

TEST_F(Layers, ANamedFileIsReadWhereverItIsAndNeverMadeOrRemoved) {
    put(elsewhere.path, "My Long Song Name.Text", "1\r\n-1\r\n");
    put(user.path, "SONG~1.TXT", "the kit's own");
    pc::DosFiles files{user.path.string(), {system.path.string()}};
    // nameFile ties a DOS name to a host path, and that name then hides a file of the same name in
    // the kit.
    files.nameFile("SONG~1.TXT", (elsewhere.path / "My Long Song Name.Text").string());
    files.nameFile("GONE~1.TXT", (elsewhere.path / "gone.txt").string());
    EXPECT_EQ(textOf(files, "song~1.txt"), "1\r\n-1\r\n");
    std::int16_t raw = files.openRaw("SONG~1.TXT");
    // Seven bytes are the linked song, "1\r\n-1\r\n"; the kit's own file would give 13.
    EXPECT_EQ(files.length(raw), 7);
    files.close(raw);
    EXPECT_FALSE(files.remove("SONG~1.TXT"));
    EXPECT_EQ(textOf(files, "GONE~1.TXT"), "(none)");
    raw = files.openRaw("GONE~1.TXT");
    // A tied name whose host file is missing reads as empty when opened raw, and is created
    // neither in the kit nor at the host path.
    EXPECT_EQ(files.length(raw), 0);
    files.close(raw);
    EXPECT_FALSE(fs::exists(user.path / "GONE~1.TXT"));
    EXPECT_FALSE(fs::exists(elsewhere.path / "gone.txt"));
    EXPECT_EQ(filesBelow(elsewhere.path).size(), 1u);
}

TEST_F(Files, OnlyRegularFilesOpen) {
    fs::create_directories(dir.path / "data");
    // Opening a FIFO for reading normally blocks until a writer comes, so an open that did not
    // tell it from a regular file could hang the test.
    ASSERT_EQ(mkfifo((dir.path / "data/kick01.wav").c_str(), 0644), 0);
    EXPECT_EQ(files.openText("data/kick01.wav"), -1);
    std::int16_t h = files.openRaw("DATA/KICK01.WAV");
    EXPECT_EQ(files.length(h), 0);
    files.close(h);
    EXPECT_FALSE(files.remove("data/kick01.wav"));
    EXPECT_EQ(fs::status(dir.path / "data/kick01.wav").type(), fs::file_type::fifo);
    EXPECT_EQ(files.openText("data"), -1);
    EXPECT_FALSE(files.remove("data"));
}

}  // namespace
