// A variable a sound server's client library reads at each new stream, over
// what SDL asks for: libpulse's PULSE_LATENCY_MSEC (what PulseAudio keeps
// queued) and libpipewire's PIPEWIRE_LATENCY (the quantum PipeWire's graph
// is asked for). SDL has no way to ask for either, so the variable is where
// a stream is given its own. A value the user set is left alone.
#pragma once

namespace host {

struct ServerVariable {
    ServerVariable(const char* name, const char* unset) : name(name), unset(unset) {}
    // Before SDL's audio starts a thread: takes the variable where unset, as
    // `unset` (a value the library takes as its own default).
    void claim();
    // For the streams opened from now on. Nothing where the user's value stands.
    void set(const char* value) const;

private:
    const char* name;
    const char* unset;
    bool claimed = false;
};

}  // namespace host
