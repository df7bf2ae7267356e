/*
 * Runs a program against a virtual machine whose clock moves on when the platform layer reports
 * elapsed time. Each such step advances the machine, fires the events now due and then checks the
 * tick limit. Events wait in one sorted list, with an index parting the fired from the pending.
 * The run ends by a thrown ProgramExit, which becomes the return value.
 */
#include "tests/support/test_pc.h"

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <stdexcept>

#include "host/keys/script_keys.h"
#include "host/outputs/port_trace.h"
#include "platform/installed_machine.h"

namespace testpc {

TempDir::TempDir() {
    std::string pattern = (std::filesystem::temp_directory_path() / "ketoba-test-XXXXXX").string();
    // mkdtemp writes the chosen name over the X's in place, so the path is taken from the pattern
    // afterwards.
    if (!mkdtemp(pattern.data())) throw std::runtime_error("cannot make a temporary directory");
    path = pattern;
}

TempDir::~TempDir() {
    // The error_code overload reports a failed removal here instead of throwing out of a
    // destructor.
    std::error_code ignored;
    std::filesystem::remove_all(path, ignored);
}

TestPc::TestPc(pc::MachineConfig config) {
    config.workingDirectory = dir_.path.string();
    machine_ = std::make_unique<pc::Machine>(config);
    machine_->host = this;
    machine_->portObserver = [this](const pc::PortAccess& access) { trace.push_back(access); };
}

TestPc::~TestPc() {
    // Another machine may have been installed since; that one is left in place.
    if (currentMachine() == machine_.get()) installMachine(nullptr);
}

void TestPc::writeFile(const std::string& name, const std::string& bytes) {
    std::filesystem::path path = dir_.path / name;
    std::filesystem::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << bytes;
}

void TestPc::writeFile(const std::string& name, const std::vector<std::uint8_t>& bytes) {
    writeFile(name, std::string(bytes.begin(), bytes.end()));
}

std::string TestPc::readFile(const std::string& name) const {
    std::ifstream in(dir_.path / name, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

bool TestPc::exists(const std::string& name) const { return std::filesystem::exists(dir_.path / name); }

void TestPc::pressAt(std::int64_t tick, const std::string& keyName) {
    auto key = host::keyCodeFor(keyName);
    if (!key) throw std::invalid_argument("no such key: " + keyName);
    pressAt(tick, *key);
}

void TestPc::pressAt(std::int64_t tick, pc::KeyCode key) {
    at(tick, [key](pc::Machine& pc) { pc.keyboard.press(key); });
}

void TestPc::at(std::int64_t tick, std::function<void(pc::Machine&)> action) {
    // The search covers pending events only, so a tick already past lands at the front of them and
    // fires next. Equal ticks keep the order they were added: with 3, 5, 5 pending, a new 5 goes
    // last.
    auto place = std::upper_bound(events_.begin() + static_cast<std::ptrdiff_t>(nextEvent_), events_.end(), tick,
                                  [](std::int64_t t, const Event& e) { return t < e.tick; });
    events_.insert(place, Event{tick, std::move(action)});
}

void TestPc::fireDueEvents() {
    std::int64_t tick = machine_->ticksSinceStart();
    while (nextEvent_ < events_.size() && events_[nextEvent_].tick <= tick) {
        // The action is moved out and the index advanced before the call, because an action may
        // itself add events and so reallocate the list.
        auto action = std::move(events_[nextEvent_].action);
        ++nextEvent_;
        action(*machine_);
    }
}

void TestPc::elapse(std::int64_t nanoseconds) {
    machine_->advanceTo(machine_->now() + nanoseconds);
    fireDueEvents();
    if (machine_->ticksSinceStart() >= maxTicks) throw ProgramExit{3, "max ticks reached"};
}

void TestPc::idle(pc::Idle) { ++idleCount; }

ProgramExit TestPc::run(const std::function<void()>& program) {
    installMachine(machine_.get());
    try {
        // Events for the starting tick fire before the program's first instruction.
        fireDueEvents();
        program();
    } catch (const ProgramExit& end) {
        return end;
    }
    return ProgramExit{-1, "the program returned"};
}

std::vector<std::string> TestPc::traceLines() const {
    std::vector<std::string> lines;
    lines.reserve(trace.size());
    for (const auto& access : trace) lines.push_back(host::formatPortAccess(access));
    return lines;
}

std::vector<std::uint8_t> TestPc::audio() {
    auto fresh = machine_->drainAudio();
    // Draining yields only new samples, so they are gathered here and each call returns the whole
    // sound.
    audio_.insert(audio_.end(), fresh.begin(), fresh.end());
    return audio_;
}

}  // namespace testpc
