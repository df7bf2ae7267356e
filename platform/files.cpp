/*
 * Forwards file operations to the installed machine's DosFiles, each after a fixed charge of
 * machine time.
 */
#include "platform/installed_machine.h"
#include "platform/platform.h"

namespace {
// Every operation here gets its DosFiles through this helper, so none can skip the charge. It
// throws when no machine is installed.
pc::DosFiles& filesAfterCall() {
    pc::Machine& pc = installedMachine();
    pc.spend(pc::serviceCallNs);
    return pc.files;
}
}  // namespace

std::int16_t openTextFile(const std::string& name) { return filesAfterCall().openText(name); }
std::int16_t openRawFile(const std::string& name) { return filesAfterCall().openRaw(name); }
std::int16_t readTextByte(std::int16_t handle) { return filesAfterCall().readTextByte(handle); }
std::int16_t peekTextByte(std::int16_t handle) { return filesAfterCall().peekTextByte(handle); }

// The charge made here is the same whatever the count.
void readRawBytes(std::int16_t handle, std::int32_t offset, std::uint8_t* into, std::int32_t count) {
    filesAfterCall().readRaw(handle, offset, into, count);
}

std::int32_t fileLength(std::int16_t handle) { return filesAfterCall().length(handle); }
void closeFile(std::int16_t handle) { filesAfterCall().close(handle); }
void deleteFile(const std::string& name) { filesAfterCall().remove(name); }
