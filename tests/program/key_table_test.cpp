/*
 * Checks how keys change the sequencer's state and whether the screen follows. Most tests start
 * the machine, set fields of the global machineState, send one key and then compare fields, pixels
 * or both. Markers and the cursor highlight are drawn with XOR, so a wrong erase leaves traces;
 * the grid is therefore compared with a fresh drawing made from the same state. Live drum hits and
 * key presses that pass through the main loop are covered at the end.
 */
#include <gtest/gtest.h>

#include "program/app/main_loop.h"
#include "program/app/start_up.h"
#include "program/sequencer/hit_dispatch.h"
#include "tests/program/program_fixture.h"

using namespace programtest;

namespace {

// Cursor keys are two bytes, a NUL and a letter. The length must be given, because a string built
// from the bare literal would stop at the NUL and be empty.
const std::string up("\0H", 2), down("\0P", 2), left("\0K", 2), right("\0M", 2);

// A snapshot of the state that a key may change, so that a table row can state everything before
// and after, including what must stay the same.
struct Fields {
    std::int16_t value;        // arrangement of the cursor's column
    std::int16_t cursorColumn;
    std::int16_t stepTicks;
    std::int16_t tickCount;
    std::int16_t playState;
    std::int16_t currentSlot;
    std::int16_t quitRequested;
};

bool operator==(const Fields& a, const Fields& b) {
    return a.value == b.value && a.cursorColumn == b.cursorColumn && a.stepTicks == b.stepTicks &&
           a.tickCount == b.tickCount && a.playState == b.playState && a.currentSlot == b.currentSlot &&
           a.quitRequested == b.quitRequested;
}

// Lets a failed EXPECT_EQ print named fields; without it GoogleTest would show the raw bytes of
// the struct.
std::ostream& operator<<(std::ostream& out, const Fields& f) {
    return out << "{value " << f.value << ", column " << f.cursorColumn << ", stepTicks " << f.stepTicks
               << ", tickCount " << f.tickCount << ", playState " << f.playState << ", slot " << f.currentSlot
               << ", quit " << f.quitRequested << "}";
}

// The value is read at the present cursor column, so after Left or Right it is the neighbour's
// value and not the one that was set.
Fields fieldsNow() {
    const MachineState& m = machineState;
    return {m.arrangement[m.cursorColumn], m.cursorColumn, m.stepTicks, m.tickCount,
            m.playState, m.currentSlot, m.quitRequested};
}

void setFields(const Fields& f) {
    MachineState& m = machineState;
    m.cursorColumn = f.cursorColumn;
    // Sets one column only; the others keep what start-up gave them, and the Left and Right cases
    // rely on that.
    m.arrangement[f.cursorColumn] = f.value;
    m.stepTicks = f.stepTicks;
    m.tickCount = f.tickCount;
    m.playState = f.playState;
    m.currentSlot = f.currentSlot;
    m.quitRequested = f.quitRequested;
}

// The grid rows 0..9 as a fresh drawing of the markers and the highlight
// for the present state gives them.
std::vector<std::uint8_t> gridArea() {
    std::vector<std::uint8_t> area;
    // Ten rows of 10 pixels, 52 pixels wide. A marker outside rows 0 to 9 does not show up in this
    // area.
    for (int y = 23; y <= 122; ++y) {
        for (int x = 240; x <= 291; ++x) area.push_back(pixel(x, y));
    }
    return area;
}

// Builds the expected grid from nothing on the real video memory: saves the screen, draws picture,
// markers and highlight, reads the area and puts the screen back. The caller's screen is unchanged
// afterwards.
std::vector<std::uint8_t> freshGridArea() {
    const std::vector<std::uint8_t> actual = screen();
    paintPicture();
    const MachineState& m = machineState;
    for (int c = 1; c <= 4; ++c) {
        // Markers off the grid are skipped because the compared area has no pixels for them.
        if (m.arrangement[c] >= 0 && m.arrangement[c] <= 9) {
            drawSprite(cellX(c), cellY(m.arrangement[c]), m.markerSprite, DrawMode::Xor);
        }
    }
    // The highlight covers all ten cells of the cursor's column. With XOR it makes no difference
    // that the markers were drawn first.
    for (int r = 0; r <= 9; ++r) drawSprite(cellX(m.cursorColumn), cellY(r), m.highlightSprite, DrawMode::Xor);
    const std::vector<std::uint8_t> fresh = gridArea();
    // Without this copy the later steps of a test would see the fresh drawing instead of what the
    // keys had drawn.
    std::copy(actual.begin(), actual.end(), videoMemory());
    return fresh;
}

}  // namespace

// The second byte of a two-byte key is converted as well, which is how Alt+F4 turns into Left. The
// backquote and the brace are the neighbours of a and z in ASCII and mark the ends of the
// converted range.
TEST(KeyTable, UpperCasesLettersOnly) {
    struct Case {
        std::string key;
        std::string upper;
    };
    const Case cases[] = {
        {"", ""}, {"a", "A"}, {"z", "Z"}, {"A", "A"}, {"+", "+"}, {"`", "`"}, {"{", "{"},
        {std::string("\0k", 2), std::string("\0K", 2)},   // Alt+F4 reads as Left
        {std::string("\0m", 2), std::string("\0M", 2)},   // Alt+F6 as Right
        {std::string("\0p", 2), std::string("\0P", 2)},   // Alt+F9 as Down
        {std::string("\0h", 2), std::string("\0H", 2)},   // Alt+F1 as Up, were it not trapped
        {"\xe1", "\xe1"},
    };
    for (const Case& c : cases) EXPECT_EQ(upperCaseKey(c.key), c.upper);
}

TEST(KeyTable, EachKeyChangesItsFieldsWithinTheirLimits) {
    struct Case {
        const char* what;
        std::string key;
        Fields before;
        Fields after;
    };
    // The numbers follow the order of Fields. Clamping works only in the direction of the key: Up
    // takes 12 to 11, while Down takes it to 9. Plus lowers stepTicks, and tickCount must stay
    // below it, so 6 and 5 become 5 and 4. Enter sets tickCount to stepTicks - 1, for example 8
    // gives 7, and goes back to slot 1.
    const std::vector<Case> cases = {
        {"Up", up, {3, 1, 6, 5, 0, 1, 0}, {2, 1, 6, 5, 0, 1, 0}},
        {"Up at 0 stays", up, {0, 2, 6, 5, 0, 1, 0}, {0, 2, 6, 5, 0, 1, 0}},
        {"Up from below 0 goes to 0", up, {-2, 1, 6, 5, 0, 1, 0}, {0, 1, 6, 5, 0, 1, 0}},
        {"Up from above 9 goes one row", up, {12, 1, 6, 5, 0, 1, 0}, {11, 1, 6, 5, 0, 1, 0}},
        {"Down", down, {3, 4, 6, 5, 0, 1, 0}, {4, 4, 6, 5, 0, 1, 0}},
        {"Down at 9 stays", down, {9, 3, 6, 5, 0, 1, 0}, {9, 3, 6, 5, 0, 1, 0}},
        {"Down from above 9 goes to 9", down, {12, 1, 6, 5, 0, 1, 0}, {9, 1, 6, 5, 0, 1, 0}},
        {"Left", left, {3, 3, 6, 5, 0, 1, 0}, {6, 2, 6, 5, 0, 1, 0}},
        {"Right", right, {3, 2, 6, 5, 0, 1, 0}, {7, 3, 6, 5, 0, 1, 0}},
        {"+", "+", {3, 1, 6, 3, 0, 1, 0}, {3, 1, 5, 3, 0, 1, 0}},
        {"+ pulls tickCount below stepTicks", "+", {3, 1, 6, 5, 0, 1, 0}, {3, 1, 5, 4, 0, 1, 0}},
        {"+ at 1 stays", "+", {3, 1, 1, 0, 0, 1, 0}, {3, 1, 1, 0, 0, 1, 0}},
        {"-", "-", {3, 1, 6, 5, 0, 1, 0}, {3, 1, 7, 5, 0, 1, 0}},
        {"- at 100 stays", "-", {3, 1, 100, 5, 0, 1, 0}, {3, 1, 100, 5, 0, 1, 0}},
        {"Enter while playing", "\r", {3, 1, 6, 2, 1, 3, 0}, {3, 1, 6, 5, -1, 1, 0}},
        {"Enter while paused", "\r", {3, 1, 8, 2, 0, 4, 0}, {3, 1, 8, 7, -1, 1, 0}},
        {"Esc", "\x1b", {3, 1, 6, 5, 0, 1, 0}, {3, 1, 6, 5, 0, 1, 1}},
        {"Space while playing pauses", " ", {3, 1, 6, 2, 1, 3, 0}, {3, 1, 6, 2, 0, 3, 0}},
        {"Space while paused plays", " ", {3, 1, 6, 2, 0, 3, 0}, {3, 1, 6, 2, 1, 3, 0}},
        {"Space while stopped plays", " ", {3, 1, 6, 5, -1, 1, 0}, {3, 1, 6, 5, 1, 1, 0}},
        {"no key", "", {3, 1, 6, 5, 0, 1, 0}, {3, 1, 6, 5, 0, 1, 0}},
        {"a key of no command", "x", {3, 1, 6, 5, 0, 1, 0}, {3, 1, 6, 5, 0, 1, 0}},
        {"a lower-case Left is no key", std::string("\0k", 2), {3, 3, 6, 5, 0, 1, 0}, {3, 3, 6, 5, 0, 1, 0}},
        {"Enter as a two-byte key is no Enter", std::string("\0\r", 2), {3, 1, 6, 2, 1, 3, 0}, {3, 1, 6, 2, 1, 3, 0}},
    };
    // The arrangement is 5, 6, 7, 8 before the cursor's column is set.
    for (const Case& c : cases) {
        testpc::TestPc pc;
        pc.run([&] {
            startLikeStartUp(5, 6, 7, 8);
            setFields(c.before);
            // The screen has to be drawn after the fields are set. The key removes the old marker
            // by a second XOR, which would draw one instead if none were there.
            drawInitialScreen();
            // The key goes in without upperCaseKey, so a lower-case Left has no effect here
            // although the conversion would turn it into Left.
            dispatchKey(c.key);
            EXPECT_EQ(fieldsNow(), c.after) << c.what;
            // Catches a marker or highlight that was erased at the wrong place or drawn twice,
            // which the fields alone would not show.
            EXPECT_EQ(gridArea(), freshGridArea()) << c.what;
        });
    }
}

TEST(KeyTable, LimitsAtTheEdgesStillRedrawInPlace) {
    testpc::TestPc pc;
    pc.run([&] {
        startLikeStartUp(0, 9, 2, 3);
        drawInitialScreen();
        const std::vector<std::uint8_t> start = screen();
        dispatchKey(up);                        // column 1 at 0
        dispatchKey(left);                      // column 1 is the first
        // At a limit the marker and highlight are removed and drawn again at the same place, and
        // two XORs cancel out, so the whole screen must be equal.
        EXPECT_EQ(screen(), start);
        // Moves the cursor without redrawing, so the highlight no longer matches the state. That
        // is why the grid is not compared after this.
        machineState.cursorColumn = 4;
        dispatchKey(right);                     // from column 4: removes nothing drawn there
        EXPECT_EQ(machineState.cursorColumn, 4);
        EXPECT_TRUE(filled(239, 19, 10, 4, 0x74)) << "the column indicator of column 4";
    });
}

TEST(KeyTable, AMarkerBelowTheGridComesBackWithDown) {
    testpc::TestPc pc;
    pc.run([&] {
        startLikeStartUp(12, 2, 3, 4);
        drawInitialScreen();
        // XOR with the marker's byte 0x60 gives the pixel expected in row 12, below the grid; a
        // picture value of 0x35 would show as 0x55.
        EXPECT_EQ(pixel(cellX(1), cellY(12)), tinykit::picturePixel(cellX(1), cellY(12)) ^ 0x60);
        dispatchKey(down);
        EXPECT_EQ(machineState.arrangement[1], 9);
        // The bare picture is back, so Down removed the marker from row 12 before drawing it in
        // row 9.
        EXPECT_EQ(pixel(cellX(1), cellY(12)), tinykit::picturePixel(cellX(1), cellY(12)));
        EXPECT_EQ(gridArea(), freshGridArea());
    });
}

TEST(KeyTable, TransportKeysDrawTheirBadgesAndTheMeter) {
    // The playState in a row is the one before the key. Space from 1 pauses and shows the pause
    // badge; from 0 or -1 it plays and shows the play badge.
    struct Case {
        std::string key;
        std::int16_t playState;
        std::uint8_t badge;
    };
    const Case cases[] = {
        {" ", 1, 0x23},   // playing: pause badge
        {" ", 0, 0x21},   // paused: play badge
        {" ", -1, 0x21},
        {"\r", 0, 0x22},  // the stop badge
        {"\r", 1, 0x22},
    };
    for (const Case& c : cases) {
        testpc::TestPc pc;
        pc.run([&] {
            startLikeStartUp();
            machineState.playState = c.playState;
            machineState.currentSlot = 3;
            // Puts the meter for slot 3 on the screen first, so that a key that leaves the meter
            // alone can be told from one that redraws it.
            drawSprite(240, 125, machineState.meterSprite[3], DrawMode::Copy);
            dispatchKey(c.key);
            EXPECT_TRUE(filled(218, 128, 10, 8, c.badge)) << c.playState;
            // Enter returns to slot 1 and must redraw the meter as 0x11, while Space keeps slot 3
            // and its 0x13.
            EXPECT_TRUE(filled(240, 125, 10, 4, c.key == "\r" ? 0x11 : 0x13));
        });
    }
}

// The tempo shown is 101 - stepTicks: plus takes 6 to 5 and shows 96, minus takes it to 7 and
// shows 94. A digit's glyph is 0x40 plus the digit, and 0x4A fills the unused leading places.
TEST(KeyTable, TempoKeysShowTheNewTempo) {
    struct Case {
        std::string key;
        std::int16_t stepTicks;
        std::uint8_t glyphs[3];
    };
    const Case cases[] = {
        {"+", 6, {0x4A, 0x49, 0x46}},   // 96
        {"-", 6, {0x4A, 0x49, 0x44}},   // 94
        {"+", 1, {0x41, 0x40, 0x40}},   // stays at 100
        {"-", 100, {0x4A, 0x4A, 0x41}}, // stays at 1
        {"+", 2, {0x41, 0x40, 0x40}},
    };
    for (const Case& c : cases) {
        testpc::TestPc pc;
        pc.run([&] {
            startLikeStartUp();
            machineState.stepTicks = c.stepTicks;
            // Zero is below even the smallest stepTicks of 1, so the state is valid for each row
            // of the table.
            machineState.tickCount = 0;
            dispatchKey(c.key);
            // The three glyphs stand 5 pixels apart; one pixel from each is enough, since its
            // value names the glyph.
            for (int i = 0; i < 3; ++i) EXPECT_EQ(pixel(233 + 5 * i, 147), c.glyphs[i]) << c.key << c.stepTicks;
        });
    }
}

// A song file blocks live hits only while it is playing: key 3 is ignored with playState 1 but
// strikes with 0 or -1. The literal for the extended key is split because "\01" would be read as
// one octal escape.
TEST(LiveHit, DigitKeysStrikeUnlessASongFilePlays) {
    struct Case {
        std::string key;
        std::int16_t songFileMode;
        std::int16_t playState;
        std::int16_t struck;  // -1: nothing
    };
    const Case cases[] = {
        {"1", 0, 0, 1},  {"8", 0, 1, 8},  {"5", 0, -1, 5}, {"0", 0, 0, -1},
        {"3", 1, 1, -1}, {"3", 1, 0, 3},  {"3", 1, -1, 3},
        {"+", 0, 0, -1}, {"-", 0, 0, -1}, {" ", 0, 0, -1}, {"A", 0, 0, -1},
        {std::string("\0" "1", 2), 0, 0, -1},  // an extended key reads as 0
    };
    for (const Case& c : cases) {
        testpc::TestPc pc;
        pc.run([&] {
            startLikeStartUp();
            machineState.songFileMode = c.songFileMode;
            machineState.playState = c.playState;
            machineState.currentSlot = 2;
            machineState.tickCount = 3;
            liveHit(c.key);
            // After start-up currentInstrument is -1, so -1 here means that the key struck
            // nothing.
            EXPECT_EQ(machineState.currentInstrument, c.struck) << c.key;
            // A live hit must not disturb the sequencer: slot, tick count and arrangement stay as
            // they were.
            EXPECT_EQ(machineState.currentSlot, 2);
            EXPECT_EQ(machineState.tickCount, 3);
            EXPECT_EQ(machineState.arrangement[2], 2);
        });
    }
}

TEST(LiveHit, NineStrikesARandomDrumAndTheNextHitErasesIt) {
    testpc::TestPc pc;
    pc.run([&] {
        startLikeStartUp();
        const std::vector<std::uint8_t> clean = screen();
        liveHit("9");
        const std::int16_t drum = machineState.currentInstrument;
        ASSERT_GE(drum, 1);
        ASSERT_LE(drum, 8);
        // Key 0 is no rest: it leaves both the drum and its burst alone, so the erase has to come
        // from the direct hit below.
        liveHit("0");   // strikes nothing
        EXPECT_EQ(machineState.currentInstrument, drum);
        machineState.currentInstrument = 0;
        machineState.previousInstrument = drum;
        // Needs a variable of its own, because triggerHit writes a randomly picked drum back
        // through its first argument.
        std::int16_t rest = 0;
        triggerHit(rest, drum, machineState.variantMode);
        EXPECT_EQ(screen(), clean);
    });
}

// Right twice and Left once lead from column 1 to column 2, whose value 2 becomes 4 by Down twice.
// This goes through the main loop, where the keys are converted to upper case before they are
// dispatched.
TEST(KeyTable, AltF4F6AndF9ActAsLeftRightAndDown) {
    testpc::TestPc pc;
    pc.pressAt(1, "alt+f6");
    pc.pressAt(1, "alt+f6");
    pc.pressAt(1, "alt+f4");
    pc.pressAt(1, "alt+f9");
    pc.pressAt(1, "alt+f9");
    pc.run([&] {
        startLikeStartUp(1, 2, 3, 4);
        while (pc.pc().ticksSinceStart() < 2) mainLoopPass();
        EXPECT_EQ(machineState.cursorColumn, 2);
        EXPECT_EQ(machineState.arrangement[2], 4);
    });
}
