/*
 * Serves environment and command-line requests and ends the program by throwing ProgramExit, which
 * unwinds the stack up to whoever catches it.
 */
#include <cctype>

#include "platform/installed_machine.h"
#include "platform/platform.h"

std::string environmentValue(const std::string& name) {
    pc::Machine& pc = installedMachine();
    pc.spend(pc::serviceCallNs);
    // DOS keeps the names in upper case.
    for (const auto& [key, value] : pc.config.environment) {
        // Equal lengths keep name[i] in range below.
        if (key.size() != name.size()) continue;
        bool same = true;
        // The casts matter because toupper is undefined for negative char values other than EOF.
        for (std::size_t i = 0; i < key.size() && same; ++i)
            same = std::toupper(static_cast<unsigned char>(key[i])) == std::toupper(static_cast<unsigned char>(name[i]));
        if (same) return value;
    }
    return "";
}

std::string commandTail() {
    pc::Machine& pc = installedMachine();
    pc.spend(pc::serviceCallNs);
    return pc.config.commandTail;
}

void endProgram(std::int16_t status) { throw ProgramExit{status, ""}; }

void fatalError(const std::string& message, const std::string& concerning) {
    throw ProgramExit{1, message + " (" + concerning + ")"};
}
