// The quantum PipeWire's graph is asked for by the streams SDL opens. SDL
// asks for the stream's own buffer; libpipewire takes PIPEWIRE_LATENCY over
// what its client asks, so the variable is where a stream is given another.
// A value the user set is left alone.
#pragma once

namespace host {

struct PipewireQuantum {
    // Before SDL's audio starts a thread: takes the variable where unset.
    void claim();
    // For the streams opened from now on: `frames` at `rate`. Nothing where
    // the user's value stands.
    void ask(int frames, int rate) const;

private:
    bool claimed = false;
};

}  // namespace host
