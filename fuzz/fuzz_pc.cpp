/*
 * Ties one input's machine to a scratch directory shared by the whole process. The constructor
 * clears that directory, builds the machine on it and installs it for the platform layer; the code
 * under test then goes through run, with elapse and idle as the callbacks that move the clock. As
 * directory and installed machine are shared, two FuzzPc objects alive at once would disturb each
 * other.
 */
#include "fuzz/fuzz_pc.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <stdexcept>

#include "platform/installed_machine.h"

namespace fuzzpc {

namespace {

// One scratch directory for the process, removed when it exits normally.
const std::filesystem::path& scratch() {
    static const std::filesystem::path dir = [] {
        std::string pattern = (std::filesystem::temp_directory_path() / "ketoba-fuzz-XXXXXX").string();
        // mkdtemp overwrites the six X's in place, so pattern holds the real directory name
        // afterwards.
        if (!mkdtemp(pattern.data())) throw std::runtime_error("cannot make a scratch directory");
        std::atexit([] {
            std::error_code ignored;
            std::filesystem::remove_all(scratch(), ignored);
        });
        return std::filesystem::path(pattern);
    }();
    return dir;
}

void emptyScratch() {
    for (const auto& entry : std::filesystem::directory_iterator(scratch())) std::filesystem::remove_all(entry.path());
}

}  // namespace

FuzzPc::FuzzPc(pc::MachineConfig config) {
    emptyScratch();
    config.workingDirectory = scratch().string();
    machine_ = std::make_unique<pc::Machine>(config);
    machine_->host = this;
    installMachine(machine_.get());
}

FuzzPc::~FuzzPc() {
    // A FuzzPc made later may have installed its own machine, which must stay.
    if (currentMachine() == machine_.get()) installMachine(nullptr);
}

void FuzzPc::writeFile(const std::string& name, const std::uint8_t* data, std::size_t size) {
    std::filesystem::path path = scratch() / name;
    std::filesystem::create_directories(path.parent_path());
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
}

void FuzzPc::writeFile(const std::string& name, const std::string& bytes) {
    writeFile(name, reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size());
}

bool FuzzPc::exists(const std::string& name) const { return std::filesystem::exists(scratch() / name); }

bool FuzzPc::run(const std::function<void()>& step) {
    try {
        // Only ProgramExit counts as an ending; any other exception goes on to the caller.
        step();
    } catch (const ProgramExit&) {
        return true;
    }
    return false;
}

void FuzzPc::playOn(std::int64_t nanoseconds) { machine_->advanceTo(machine_->now() + nanoseconds); }

void FuzzPc::elapse(std::int64_t nanoseconds) { machine_->advanceTo(machine_->now() + nanoseconds); }

void FuzzPc::idle(pc::Idle what) {
    // With 5 ticks counted, the clock jumps to the time of tick 6; other kinds of idling leave it
    // alone.
    if (what == pc::Idle::clock) machine_->advanceTo(pc::Machine::tickTime(machine_->ticksSinceStart() + 1));
}

void check(bool holds, const char* what) {
    if (holds) return;
    std::fprintf(stderr, "check failed: %s\n", what);
    std::abort();
}

}  // namespace fuzzpc
