// ketoba in a browser page: the page passes the host options it made of its
// address (host/web/page/ketoba_page.js); --headless runs the virtual clock
// exactly as the native binary does, anything else the page in real time,
// measured by the page's benchmark when the page asks (?measure).
#include <cstdio>
#include <string>

#include "host/headless/headless_host.h"
#include "host/run/options.h"
#include "host/web/page_bridge.h"
#include "host/web/web_host.h"
#include "program/app/ketoba.h"

int main(int argc, char** argv) {
    host::ParsedOptions parsed = host::parseHostOptions(argc, argv);
    int status = 2;
    if (!parsed.error.empty()) {
        std::fprintf(stderr, "ketoba: %s\n", parsed.error.c_str());
    } else if (parsed.options.headless) {
        status = host::runHeadless(parsed.options, ketobaMain);
    } else {
        host::PageMarks marks;
        status = host::runWeb(parsed.options, ketobaMain, host::pageMeasures() ? &marks : nullptr);
    }
    std::fflush(stdout);
    std::fflush(stderr);
    host::pageEnded(status, "");
    return status;
}
