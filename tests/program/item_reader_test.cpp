/*
 * Feeds small byte strings to the text item reader as a song file on a simulated PC and compares
 * the integers it returns, or the error that ends the program. One helper runs both tables: it
 * resets the reader, opens the file, starts reading and collects items until the count is reached
 * or an error ends the run. The number conversion below the reader is also tested directly,
 * without a PC.
 */
#include <gtest/gtest.h>

#include <vector>

#include "program/sequencer/item_reader.h"
#include "tests/program/program_fixture.h"

using namespace programtest;

namespace {

// Reads `count` items of a file holding `bytes`.
ProgramExit readItems(const std::string& bytes, int count, std::vector<int>& items) {
    // The items come back through the reference while the return value tells how the run ended, so
    // values read before an error are still there for the caller.
    testpc::TestPc pc;
    pc.writeFile("SONG.TXT", bytes);
    return pc.run([&] {
        resetItemReading();
        const std::int16_t handle = openTextFile("song.txt");
        startItemReading(handle);
        // An item is appended only after its read has returned, so the one that ends the program
        // is not in the list.
        for (int i = 0; i < count; ++i) items.push_back(readTextItem(handle, "SONG.TXT"));
    });
}

}  // namespace

// Spaces around a comma belong to the separator, but a comma after CR LF yields an empty item,
// read as 0. Halves go to the even neighbour: 1.5 and 2.5 both give 2, and -32768.5 gives -32768,
// just inside the range. The longest item is 254 zeros and a 7, 255 characters.
TEST(ItemReader, ReadsItemsByTheTextFileRule) {
    struct Case {
        const char* what;
        std::string bytes;
        std::vector<int> items;
    };
    const std::vector<Case> cases = {
        {"one a line", "1\r\n2\r\n3\r\n-1\r\n", {1, 2, 3, -1}},
        {"commas", "1,2,3,-1", {1, 2, 3, -1}},
        {"spaces", "1 2   3 -1", {1, 2, 3, -1}},
        {"spaces around commas", "  1 , 2,3 ,-1", {1, 2, 3, -1}},
        {"an empty line is an empty item", "1\r\n\r\n2\r\n", {1, 0, 2}},
        {"an empty item between commas", "4,,5", {4, 0, 5}},
        {"a comma after the line end", "1\r\n,2", {1, 0, 2}},
        {"a last item without line end", "7\r\n8", {7, 8}},
        {"a sign", "+3,-0,-7", {3, 0, -7}},
        {"not a number", "x,5a,  -", {0, 5, 0}},
        {"fractions round half to even", "0.5,1.5,2.5,-0.5,-1.5,2.4999,2.51", {0, 2, 2, 0, -2, 2, 3}},
        {"an exponent", "1e2,2.5E1,3e,4e+1", {100, 25, 3, 40}},
        {"a lone carriage return ends an item", "1\r2\r\n", {1, 2}},
        {"a line feed inside a number is ignored", "1\n2\r\n3", {12, 3}},
        {"the limits", "32767,-32768,32767.4,-32768.5", {32767, -32768, 32767, -32768}},
        {"a tab does not start a number", "\t5,6", {0, 6}},
        {"Ctrl-Z ends the file", std::string("1\r\n2\x1a") + "9\r\n", {1, 2}},
        {"the longest item", std::string(254, '0') + "7,8", {7, 8}},
    };
    for (const Case& c : cases) {
        std::vector<int> items;
        // Asks for exactly as many items as are expected, since one more would end the run with an
        // error instead of status -1.
        ProgramExit end = readItems(c.bytes, static_cast<int>(c.items.size()), items);
        EXPECT_EQ(end.status, -1) << c.what << ": " << end.report;
        EXPECT_EQ(items, c.items) << c.what;
    }
}

// The limits are tested from the far side: 32767.5 rounds to 32768 and overflows, and 256
// characters are one too many for an item. Line feeds are dropped from the value, so
// "1\n2\n3\n4\n" is the single item 1234 and the second read fails. They still count towards the
// item's length, as the 300 line feeds show. Reports quote at most 32 characters, and the CR LF
// hint appears where bare line feeds were met.
TEST(ItemReader, EndsWithTheErrorOfItsFile) {
    struct Case {
        const char* what;
        std::string bytes;
        int count;
        std::string report;
    };
    const std::vector<Case> cases = {
        {"an empty file", "", 1, "Input past end of file (SONG.TXT)"},
        {"only blanks", "   ", 1, "Input past end of file (SONG.TXT)"},
        {"one item short", "1\r\n2\r\n3\r\n", 4, "Input past end of file (SONG.TXT)"},
        {"after a trailing comma", "1,", 2, "Input past end of file (SONG.TXT)"},
        {"at a Ctrl-Z", std::string("1\r\n\x1a") + "2\r\n", 2, "Input past end of file (SONG.TXT)"},
        {"lines ended by a line feed alone", "1\n2\n3\n4\n", 2,
         "Input past end of file (SONG.TXT; lines must end with CR LF)"},
        {"above the range", "32768", 1, "Overflow (32768 in SONG.TXT)"},
        {"below the range", "1,-32769", 2, "Overflow (-32769 in SONG.TXT)"},
        {"a half that rounds out of range", "32767.5", 1, "Overflow (32767.5 in SONG.TXT)"},
        {"a huge exponent", "1e999", 1, "Overflow (1e999 in SONG.TXT)"},
        {"lines run together into a large number", "10\n20\n30\n", 1,
         "Overflow (102030 in SONG.TXT; lines must end with CR LF)"},
        {"a long number is shown cut", std::string(40, '9'), 1, "Overflow (" + std::string(32, '9') + "... in SONG.TXT)"},
        {"an item longer than any number", "1," + std::string(256, '7'), 2,
         "Line buffer overflow (" + std::string(32, '7') + "... in SONG.TXT)"},
        {"an item of 100 KB of NULs", std::string(100000, '\0'), 1,
         "Line buffer overflow (" + std::string(32, '\0') + "... in SONG.TXT)"},
        {"many lines run together", std::string(300, '\n') + "1", 1,
         "Line buffer overflow ( in SONG.TXT; lines must end with CR LF)"},
    };
    for (const Case& c : cases) {
        std::vector<int> items;
        ProgramExit end = readItems(c.bytes, c.count, items);
        EXPECT_EQ(end.status, 1) << c.what;
        EXPECT_EQ(end.report, c.report) << c.what;
        // Having count - 1 items proves that the error came with the last read and not with an
        // earlier one.
        EXPECT_EQ(static_cast<int>(items.size()), c.count - 1) << c.what;
    }
}

// An exponent without digits is ignored, so "1e-" gives 1, and a second point ends the number. A
// leading space gives 0: skipping blanks is left to the item reader, which reads "  1 " as 1.
TEST(ItemReader, DecimalValueStopsAtTheFirstCharacterThatCannotContinue) {
    struct Case {
        const char* text;
        double value;
    };
    const Case cases[] = {
        {"", 0}, {"5", 5}, {"-5", -5}, {"+5", 5}, {"5x", 5}, {"x5", 0}, {".5", 0.5}, {"5.", 5},
        {"1.5e1", 15}, {"1e", 1}, {"1e-", 1}, {"1.2.3", 1.2}, {"--1", 0}, {" 1", 0},
    };
    for (const Case& c : cases) EXPECT_DOUBLE_EQ(decimalValue(c.text), c.value) << c.text;
}
