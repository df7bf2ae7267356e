// The files a run writes as it goes (--record-audio, --trace-ports), as
// both hosts open, watch and finish them. A failed output ends the run
// with outputFailedStatus; whatever it holds stays a valid file.
#pragma once

#include <string>

#include "host/outputs/audio_recording.h"
#include "host/outputs/port_trace_file.h"
#include "host/run/options.h"

namespace host {

constexpr int outputFailedStatus = 4;

struct RunOutputs {
    // Opens what `options` ask for (checked beforehand by checkOutputs).
    // False with `problem` set when one cannot be made; the run then ends
    // with outputFailedStatus before it starts.
    bool open(const HostOptions& options, const std::string& workingDirectory, std::string& problem);

    // Throws the ProgramExit of a failed output, or of a caught end
    // signal; hosts call it as the run goes.
    void endRunIfDone() const;

    // Finishes every output, reports those that failed, and gives the
    // run's exit status: `status` as the run ended, outputFailedStatus
    // when an output failed, 128 + N after signal N.
    int finish(int status);

    AudioRecording recording;
    PortTraceFile trace;
    std::string recordingName, traceName;
};

}  // namespace host
