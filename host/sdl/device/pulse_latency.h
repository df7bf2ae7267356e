// How much PulseAudio keeps queued for the streams SDL opens. SDL asks for
// one device buffer in all (the sink's share and the stream's queue), and
// has no way to ask for more; libpulse takes PULSE_LATENCY_MSEC over what
// its client asks, so the variable is where a stream is given its own.
// A value the user set is left alone.
#pragma once

namespace host {

struct PulseLatency {
    // Before SDL's audio starts a thread: takes the variable where unset.
    void claim();
    // For the streams opened from now on: `ms` in all, 0 for the client's
    // own request. Nothing where the user's value stands.
    void ask(int ms) const;

private:
    bool claimed = false;
};

}  // namespace host
