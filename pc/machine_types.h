// The plain types and constants of the virtual PC that hosts and the
// platform share with the devices.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace pc {

struct KeyCode {
    std::uint8_t ascii = 0;
    std::uint8_t scan = 0;
};

enum class Idle { clock, keyboard, retrace };

// What the machine asks of the host that runs it.
struct HostLink {
    virtual ~HostLink() = default;
    // The program spent `nanoseconds` of machine time: a port access (1 us)
    // or a DOS/BIOS service call (50 us). The host moves the clock on, fires
    // what is due (script events, real keys) and may throw ProgramExit.
    virtual void elapse(std::int64_t nanoseconds) = 0;
    // The program polled `what` and found nothing new: a real-time host may
    // sleep here; the virtual clock ignores it.
    virtual void idle(Idle what) = 0;
};

struct MachineConfig {
    std::string workingDirectory = ".";           // what DOS sees as the current directory
    // Looked in after it, in order, and never changed (an installed kit).
    std::vector<std::string> readOnlyFolders;
    // DOS names that stand for host files elsewhere, read only.
    std::map<std::string, std::string> namedFiles;
    std::string commandTail;                      // after the program name
    std::map<std::string, std::string> environment;
    std::int64_t startTick = 0;                   // BIOS ticks since midnight at start
    std::uint16_t cardBasePort = 0x220;           // where the virtual card answers
    std::int16_t cardDmaChannel = 1;              // -1: no card
    // How long the DSP takes to answer a reset with 0xAA after the reset
    // line drops (a real one: up to about 100 us); negative: it never does.
    std::int64_t dspResetNs = 100'000;
};

// The screen as the monitor shows it: palette indices (pixel mask applied)
// and the 256 colours expanded from 6 to 8 bits.
struct Screen {
    int width = 320;
    int height = 200;
    std::vector<std::uint8_t> indices;            // width * height
    std::vector<std::uint8_t> rgb;                // 256 * 3
};

constexpr std::int64_t pitHz = 1193182;
constexpr std::int64_t ticksPerDay = 0x1800B0;    // the BIOS counter wraps here
constexpr double outputRate = 1000000.0 / 45.0;   // the card's rate for time constant 211

}  // namespace pc
