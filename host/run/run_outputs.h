// The files a run writes as it goes (--record-audio, --trace-ports), as
// every host opens, watches and finishes them. A failed output ends the
// run with outputFailedStatus; whatever it holds stays a valid file. A
// file that was there before is emptied only once the program is under
// way: a run that ends in its start-up (a song that is not there, a
// signal) leaves it as it was.
#pragma once

#include <string>

#include "host/outputs/audio_recording.h"
#include "host/outputs/port_trace_file.h"
#include "host/run/options.h"
#include "pc/machine_types.h"

namespace host {

constexpr int outputFailedStatus = 4;

struct RunOutputs {
    // Opens what `options` ask for (checked beforehand by checkOutputs).
    // False with `problem` set when one cannot be made; the run then ends
    // with outputFailedStatus before it starts.
    bool open(const HostOptions& options, const std::string& workingDirectory, std::string& problem);

    // The program is under way: every output may empty its file.
    void begin();

    // Throws the ProgramExit of a failed output, or of a caught end
    // signal; hosts call it as the run goes.
    void endRunIfDone() const;

    // Finishes every output, reports those that failed, and gives the
    // run's exit status: `status` as the run ended, outputFailedStatus
    // when an output failed, 128 + N after signal N. The program's own
    // end (status 0) counts as under way.
    int finish(int status);

    AudioRecording recording;
    PortTraceFile trace;
    std::string recordingName, traceName;
};

// The link that a host runs the program on: `inner`'s, with the outputs
// begun when the program first waits for a key, its start-up done.
struct StartingLink : pc::HostLink {
    StartingLink(pc::HostLink& inner, RunOutputs& outputs) : inner(inner), outputs(outputs) {}
    void elapse(std::int64_t nanoseconds) override { inner.elapse(nanoseconds); }
    void idle(pc::Idle what) override {
        if (what == pc::Idle::keyboard && !begun) {
            begun = true;
            outputs.begin();
        }
        inner.idle(what);
    }

    pc::HostLink& inner;
    RunOutputs& outputs;
    bool begun = false;
};

}  // namespace host
