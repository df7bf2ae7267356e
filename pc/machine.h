// The virtual PC: one struct that owns every device and wires them to the
// port bus. Hosts drive its clock and read its screen and sound; the
// platform layer talks to the one installed instance.
//
// Contract used by platform/ and host/ (devices fill in the rest):
//   Machine(const MachineConfig&)     wires memory, VGA, DAC, card, DMA, keyboard, files;
//                                     throws PortConflict when the card's place is another device's
//   now() / advanceTo(ns)             machine time in ns since start; advancing runs the card
//   ticksSinceStart(), tickTime(n)    PIT ticks (1193182 / 65536 Hz) and when tick n begins
//   keyboard.press(KeyCode)           a key as the keyboard gives it (traps apply)
//   shownScreen()                     the picture as the monitor shows it
//   drainAudio()                      samples played since the last drain, at outputRate
//   host                              the host that receives time costs and idle hints
#pragma once

#include <cstdint>
#include <functional>
#include <random>
#include <vector>

#include "pc/dma_8237.h"
#include "pc/dos_files.h"
#include "pc/keyboard.h"
#include "pc/machine_types.h"
#include "pc/memory.h"
#include "pc/pit_clock.h"
#include "pc/port_bus.h"
#include "pc/sound_blaster.h"
#include "pc/vga_dac.h"
#include "pc/vga_display.h"
#include "pc/vga_status.h"

namespace pc {

// Costs of the program's calls in machine time.
constexpr std::int64_t portAccessNs = 1000;
constexpr std::int64_t serviceCallNs = 50000;

struct Machine {
    explicit Machine(const MachineConfig& config);
    Machine(const Machine&) = delete;
    Machine& operator=(const Machine&) = delete;

    std::int64_t now() const { return time; }
    // Moves machine time on (never back) and lets the card play up to it.
    void advanceTo(std::int64_t ns) {
        if (ns <= time) return;
        time = ns;
        card.runUntil(ns);
    }
    // Charges a cost of the program: through the host when there is one.
    void spend(std::int64_t ns) {
        if (host) host->elapse(ns);
        else advanceTo(time + ns);
    }

    std::int64_t ticksSinceStart() const {
        // Asked at every clock poll: the tick in progress is kept with its span.
        if (time >= tickSpanEnd || time < tickSpanStart) findTick();
        return tickInProgress;
    }
    static std::int64_t tickTime(std::int64_t n) { return pc::tickTime(n); }
    // The BIOS tick counter: ticks since midnight, wrapping at midnight.
    std::int64_t biosTicks() const { return (config.startTick + ticksSinceStart()) % ticksPerDay; }
    DosTime timeOfDay() const { return dosTimeOf(biosTicks()); }

    std::uint8_t in(std::uint16_t port);
    void out(std::uint16_t port, std::uint8_t value);

    Screen shownScreen() const { return display.shownScreen(); }
    // 64000 bytes of video memory, then the DAC: 256 x (red, green, blue), 6 bits each.
    std::vector<std::uint8_t> dump() const;
    std::vector<std::uint8_t> drainAudio() { return card.drain(time); }

    MachineConfig config;
    HostLink* host = nullptr;
    // Sees every port access after it happened (for port traces).
    std::function<void(const PortAccess&)> portObserver;

    Memory memory;
    PortBus bus;
    VgaDac dac;
    VgaStatus status;
    VgaDisplay display;
    Dma8237 dma;
    SoundBlaster card;
    Keyboard keyboard;
    DosFiles files;
    std::mt19937 random;

private:
    void findTick() const;
    std::int64_t time = 0;
    mutable std::int64_t tickInProgress = 0;
    mutable std::int64_t tickSpanStart = 0;
    mutable std::int64_t tickSpanEnd = 0;
};

}  // namespace pc
