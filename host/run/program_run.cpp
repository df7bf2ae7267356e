/*
 * Runs the program once with the machine and its host link in place, and turns a plain return
 * (status 0), a ProgramExit or a standard exception into one result.
 */
#include "host/run/program_run.h"

#include <exception>
#include <string>

#include "platform/installed_machine.h"

namespace host {

ProgramExit runProgram(pc::Machine& pc, pc::HostLink& link, void (*program)()) {
    pc.host = &link;
    installMachine(&pc);
    ProgramExit end{0, ""};
    try {
        program();
    } catch (const ProgramExit& exit) {
        end = exit;
    } catch (const std::exception& error) {
        end = ProgramExit{1, std::string("internal error: ") + error.what()};
    }
    installMachine(nullptr);
    pc.host = nullptr;
    pc.portObserver = nullptr;
    return end;
}

}  // namespace host
