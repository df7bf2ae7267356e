// The voices the kit's drums are made with. Each takes the stroke's
// strength, 0 for a soft one to 1 for a hard one: a harder stroke is a
// little brighter and has more attack, with the same tuning and decay; the
// level is set afterwards. Each stroke has its own noise, from `seed`.
#pragma once

#include <cstdint>
#include <vector>

struct KickVoice {
    double hz;       // the note the head settles on
    double tau;      // how fast the note dies (exp(-t / tau))
    double sweep;    // the beater's impact starts the pitch this many times higher
    double length;   // seconds made; the end is cut where the sound is quiet
};
std::vector<double> kick(const KickVoice& voice, double strength, std::uint32_t seed);

struct SnareVoice {
    double hz, tau, wireTau, wireHz, length;
};
std::vector<double> snare(const SnareVoice& voice, double strength, std::uint32_t seed);

struct HatVoice {
    double tau, length;
    bool open;
};
std::vector<double> hat(const HatVoice& voice, double strength, std::uint32_t seed);

struct CrashVoice {
    double tau, length;
};
std::vector<double> crash(const CrashVoice& voice, double strength, std::uint32_t seed);

struct TomVoice {
    double hz, tau, drop, length;  // drop: how far above its note the head starts, 0.05 = 5 %
};
std::vector<double> tom(const TomVoice& voice, double strength, std::uint32_t seed);
