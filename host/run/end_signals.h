// SIGTERM, SIGINT and SIGHUP end a run as the program's own end does: the
// host notices the signal at the machine's next call, finishes every
// output and exits with 128 + the signal's number. A second signal while
// that goes on ends the process at once. After the first, an output that
// waits for a pipe nobody empties gives up. A pipe whose reader left (SIGPIPE) and a
// file size limit (SIGXFSZ) fail the write that met them, which ends the
// run as a full disk does.
#pragma once

namespace host {

// Installs the handlers; called once, before any output is opened.
void catchEndSignals();

// The signal that asks the run to end, or 0.
int endSignal();

// Throws the ProgramExit of a caught signal, if there is one.
void endRunIfSignalled();

// The status of a run that ended with `status`, when a signal may have
// come after the program's end.
int statusAfterSignals(int status);

}  // namespace host
