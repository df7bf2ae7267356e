// A virtual PC on the virtual clock for tests: a Machine installed under
// the platform layer, a temporary working directory, keys pressed at
// ticks, and the port trace of the run.
//
//   testpc::TestPc pc;                       // or TestPc pc(config)
//   pc.writeFile("default.txt", "1\r\n2\r\n");
//   pc.pressAt(3, "f1");                     // at the first call in tick 3
//   ProgramExit end = pc.run([] { ketobaMain(); });
//   EXPECT_EQ(pc.traceLines()[0], "out 0x226 0x01");
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "pc/machine.h"
#include "platform/platform.h"

namespace testpc {

// A fresh temporary directory, removed with everything in it at the end.
struct TempDir {
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    std::filesystem::path path;
};

class TestPc : public pc::HostLink {
public:
    // The working directory of `config` is replaced by a temporary one.
    explicit TestPc(pc::MachineConfig config = {});
    ~TestPc() override;

    pc::Machine& pc() { return *machine_; }
    const std::filesystem::path& dir() const { return dir_.path; }

    // Files in the working directory (parent directories are made).
    void writeFile(const std::string& name, const std::string& bytes);
    void writeFile(const std::string& name, const std::vector<std::uint8_t>& bytes);
    std::string readFile(const std::string& name) const;
    bool exists(const std::string& name) const;

    // Presses a key (by its script name, or as a code) at the first
    // platform call at or after the start of `tick`.
    void pressAt(std::int64_t tick, const std::string& keyName);
    void pressAt(std::int64_t tick, pc::KeyCode key);
    // Runs `action` on the machine at that moment (a screenshot, a check).
    void at(std::int64_t tick, std::function<void(pc::Machine&)> action);

    // A run that has not ended by this tick ends with status 3.
    std::int64_t maxTicks = 20000;

    // Installs the machine and runs `program` until it throws ProgramExit,
    // which is returned. A program that returns gives status -1.
    ProgramExit run(const std::function<void()>& program);

    // Every port access so far.
    std::vector<pc::PortAccess> trace;
    std::vector<std::string> traceLines() const;
    // Every audio sample the card made so far (drained from the machine).
    std::vector<std::uint8_t> audio();

    void elapse(std::int64_t nanoseconds) override;
    void idle(pc::Idle what) override;
    std::int64_t idleCount = 0;

private:
    struct Event {
        std::int64_t tick;
        std::function<void(pc::Machine&)> action;
    };
    void fireDueEvents();

    TempDir dir_;
    std::unique_ptr<pc::Machine> machine_;
    std::vector<Event> events_;   // kept in tick order, stable
    std::size_t nextEvent_ = 0;
    std::vector<std::uint8_t> audio_;
};

}  // namespace testpc
