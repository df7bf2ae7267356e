/*
 * Opens the recording and the port trace, lets them start, and turns their failures into messages
 * and an exit status. The calls go in the order open, begin, endRunIfDone during the run, and
 * finish.
 */
#include "host/run/run_outputs.h"

#include "host/run/end_signals.h"
#include "host/run/machine_setup.h"
#include "host/run/printable_text.h"
#include "platform/platform.h"

namespace host {

bool RunOutputs::open(const HostOptions& options, const std::string& workingDirectory, std::string& problem) {
    recordingName = options.recordAudio;
    traceName = options.tracePorts;
    std::string why;
    if (!recordingName.empty() && !recording.open(hostPath(workingDirectory, recordingName), why)) {
        problem = "--record-audio " + recordingName + ": cannot be written (" + why + ")";
        return false;
    }
    if (!traceName.empty() && !trace.open(hostPath(workingDirectory, traceName), why)) {
        problem = "--trace-ports " + traceName + ": cannot be written (" + why + ")";
        return false;
    }
    return true;
}

void RunOutputs::begin() {
    if (recording.writer) recording.writer->begin();
    if (trace.writer) trace.writer->begin();
}

void RunOutputs::endRunIfDone() const {
    // Comes first, so an end signal wins over a failed output.
    endRunIfSignalled();
    if (recording.failed() || trace.failed()) throw ProgramExit{outputFailedStatus, ""};
}

int RunOutputs::finish(int status) {
    // A program may end well without ever waiting for a key; its outputs are begun here before
    // they are finished.
    if (status == 0) begin();
    // Both are finished before either is reported, so one failure does not leave the other
    // unfinished.
    const std::string recorded = recording.finish();
    const std::string traced = trace.finish();
    if (!recorded.empty()) complain("--record-audio " + recordingName + ": writing failed (" + recorded + ")");
    if (!traced.empty()) complain("--trace-ports " + traceName + ": writing failed (" + traced + ")");
    if (!recorded.empty() || !traced.empty()) status = outputFailedStatus;
    return statusAfterSignals(status);
}

}  // namespace host
