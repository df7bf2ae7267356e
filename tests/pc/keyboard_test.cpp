// The BIOS key buffer and the function-key traps.
#include <gtest/gtest.h>

#include "host/keys/script_keys.h"
#include "pc/keyboard.h"

namespace {

using pc::KeyCode;
using host::keyCodeFor;

// Presses keys on a pc::Keyboard and checks where each one goes. An armed function key marks its
// trap as pending and stays out of the buffer; other keys queue for read in order until fifteen
// are waiting.
TEST(KeyBuffer, HoldsFifteenKeysInOrder) {
    pc::Keyboard keyboard;
    for (int i = 0; i < 15; ++i) EXPECT_TRUE(keyboard.press({static_cast<std::uint8_t>('a' + i), 0x1E}));
    EXPECT_FALSE(keyboard.press({'z', 0x2C})) << "the sixteenth key is lost";
    for (int i = 0; i < 15; ++i) EXPECT_EQ(keyboard.read()->ascii, 'a' + i);
    EXPECT_FALSE(keyboard.read());
}

int f1Runs = 0;
void onF1() { ++f1Runs; }

TEST(KeyTraps, TakeTheKeyWhateverModifiersAreHeld) {
    pc::Keyboard keyboard;
    keyboard.armTrap(1, onF1);
    for (const char* name : {"f1", "shift+f1", "ctrl+f1", "alt+f1"}) {
        // The trap stays armed for all four names, so the flag is cleared to make each press prove
        // itself.
        keyboard.traps[0].pending = false;
        keyboard.press(*keyCodeFor(name));
        EXPECT_TRUE(keyboard.traps[0].pending) << name;
        EXPECT_FALSE(keyboard.read()) << name << " must not reach the buffer";
    }
}

TEST(KeyTraps, LeaveOtherKeysAlone) {
    pc::Keyboard keyboard;
    keyboard.armTrap(2, onF1);
    // Alt+F4 is not F2; and a character key whose scan code equals an F-key
    // code is no F-key.
    keyboard.press(*keyCodeFor("alt+f4"));
    // F2 has scan code 0x3C too, but comes with no character, so the scan code alone must not set
    // off the trap.
    keyboard.press({'<', 0x3C});
    keyboard.press(*keyCodeFor("f1"));
    EXPECT_FALSE(keyboard.traps[0].pending);
    EXPECT_EQ(keyboard.buffer.size(), 3u);
}

TEST(KeyTraps, WorkWhenTheBufferIsFull) {
    pc::Keyboard keyboard;
    keyboard.armTrap(12, onF1);
    for (int i = 0; i < 15; ++i) keyboard.press({'x', 0x2D});
    // Traps must be checked before the buffer's limit, or a full buffer would swallow the key.
    keyboard.press(*keyCodeFor("ctrl+f12"));
    EXPECT_TRUE(keyboard.traps[0].pending);
}

TEST(KeyTraps, ArmingAgainReplacesTheHandlerInItsPlace) {
    pc::Keyboard keyboard;
    keyboard.armTrap(1, onF1);
    keyboard.armTrap(2, onF1);
    // A null handler is stored like any other, so the entry stays and F2 keeps its index.
    keyboard.armTrap(1, nullptr);
    ASSERT_EQ(keyboard.traps.size(), 2u);
    EXPECT_EQ(keyboard.traps[0].functionKey, 1);
    EXPECT_EQ(keyboard.traps[0].handler, nullptr);
}

}  // namespace
