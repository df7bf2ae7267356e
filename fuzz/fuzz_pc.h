// A virtual PC for one fuzz input: a fresh machine over a scratch working
// directory (emptied for every input), installed under the platform layer.
// A fatal error or the program's end is an ordinary outcome of an input;
// only a sanitizer report, a hang or a failed check is a finding.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "pc/machine.h"
#include "platform/platform.h"

namespace fuzzpc {

class FuzzPc : public pc::HostLink {
public:
    explicit FuzzPc(pc::MachineConfig config = {});
    ~FuzzPc() override;
    FuzzPc(const FuzzPc&) = delete;
    FuzzPc& operator=(const FuzzPc&) = delete;

    pc::Machine& pc() { return *machine_; }

    // A file in the working directory (parent directories are made).
    void writeFile(const std::string& name, const std::uint8_t* data, std::size_t size);
    void writeFile(const std::string& name, const std::string& bytes);
    bool exists(const std::string& name) const;

    // Runs `step`; true when it ended the program (ProgramExit).
    bool run(const std::function<void()>& step);

    // Lets the card play on for `nanoseconds` of machine time.
    void playOn(std::int64_t nanoseconds);

    // Time costs move the clock; a clock poll that found nothing new skips
    // to the next tick, so that waits on the clock take no real time.
    void elapse(std::int64_t nanoseconds) override;
    void idle(pc::Idle what) override;

private:
    std::unique_ptr<pc::Machine> machine_;
};

// Stops the fuzzer with a finding when `holds` is false.
void check(bool holds, const char* what);

}  // namespace fuzzpc
