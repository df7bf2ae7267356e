// Small building blocks for synthesising drums: a seeded noise source,
// filters and envelopes, and the step that turns a signal into wave bytes.
#pragma once

#include <cstdint>
#include <vector>

constexpr double sampleRate = 22050.0;
constexpr double pi = 3.14159265358979323846;

// White noise in [-1, 1) from a fixed seed, so every run gives the same sound.
struct Noise {
    std::uint32_t state;
    explicit Noise(std::uint32_t seed) : state(seed ? seed : 1u) {}
    double next();
};

// RBJ biquad sections.
struct Biquad {
    double b0 = 1, b1 = 0, b2 = 0, a1 = 0, a2 = 0;
    double x1 = 0, x2 = 0, y1 = 0, y2 = 0;
    double run(double x);
};
Biquad lowPass(double frequency, double q = 0.7071);
Biquad highPass(double frequency, double q = 0.7071);
Biquad bandPass(double frequency, double q);

// exp(-t / tau), and a short linear rise so that no sound starts with a step.
double decay(double t, double tau);
double rise(double t, double length);
// 1 until `length - fade`, then a raised-cosine fall to exactly 0 at `length`.
double tailFade(double t, double length, double fade);

// A small room round the drum: damped comb filters into two all-passes, as
// in the classic Schroeder and Freeverb designs, mixed in at `wet`. The
// result runs `tail` seconds past the dry signal, so the room dies away
// on its own.
std::vector<double> inRoom(const std::vector<double>& dry, double wet, double tail);

// The sound through a gentle high-pass at 12 Hz, far under any drum's
// note: whatever offset a stroke's first swing leaves is taken out, so a
// cut at any point does not click with it.
std::vector<double> withoutOffset(const std::vector<double>& x);

