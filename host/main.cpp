// ketoba: the drum machine on a virtual PC, in a window or headless.
#include <cstdio>
#include <filesystem>

#include "host/headless/headless_host.h"
#include "host/run/end_signals.h"
#include "host/run/kit_folder.h"
#include "host/run/machine_setup.h"
#include "host/run/options.h"
#include "host/run/printable_text.h"
#include "program/app/ketoba.h"
#if defined(KETOBA_WITH_SDL) && __has_include("host/sdl/sdl_host.h")
#include "host/sdl/sdl_host.h"
// Needs both the build's switch and the header; if one is lacking, runs go to runHeadless().
#define KETOBA_RUN_SDL 1
#endif

#ifndef KETOBA_VERSION
#define KETOBA_VERSION "unknown"
#endif

// Returns 2 for a command line it refuses and 0 after printing help, version or kits; otherwise
// the status of the setup step that stopped it or of the host that ran.
int main(int argc, char** argv) {
    host::ParsedOptions parsed = host::parseHostOptions(argc, argv);
    if (!parsed.error.empty()) {
        host::complain(parsed.error);
        return 2;
    }
    host::HostOptions options = parsed.options;
    if (options.help) {
        std::fputs(host::hostUsage().c_str(), stdout);
#ifdef KETOBA_RUN_SDL
        std::fputs("\n", stdout);
        std::fputs(host::windowKeysHelp(), stdout);
#endif
        return 0;
    }
    if (options.version) {
        std::printf("ketoba %s\n", KETOBA_VERSION);
        return 0;
    }
    if (options.listKits) {
        std::fputs(host::kitsListing().c_str(), stdout);
        return 0;
    }
    if (options.headless && options.script.empty() && !options.maxTicks) {
        host::complain("--headless has no keyboard and no window to close: add --script FILE (with a key esc) "
                       "or --max-ticks N to end the run");
        return 2;
    }
    if (const int status = host::chooseKitFolder(options)) return status;
    // With an error code current_path() reports a failure by an empty path instead of throwing, so
    // `start` may be empty.
    std::error_code error;
    const std::string start = std::filesystem::current_path(error).string();
    if (const int status = host::placeSong(options, start)) return status;
    // Comes after the steps that can still refuse the run, and before either host starts.
    host::catchEndSignals();
#ifdef KETOBA_RUN_SDL
    // Leaves main() here, so the line below serves --headless and builds without the window.
    if (!options.headless) return runSdl(options, ketobaMain);
#endif
    return host::runHeadless(options, ketobaMain);
}
