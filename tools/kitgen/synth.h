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
// result ends with a fade to silence at the dry signal's length.
std::vector<double> inRoom(const std::vector<double>& dry, double wet);

// Soft saturation that keeps 0 at 0 and +-1 at +-1.
double saturate(double x, double drive);

// Scales to `peak` of full scale and lays the sound out as the player reads
// it: silence before the first played byte, then the sound, then silence up
// to the one length that every wave file has.
std::vector<std::uint8_t> toWaveBytes(const std::vector<double>& signal, double peak);

// The silence before a sound, in data bytes (the header is 44 bytes).
constexpr int leadInBytes = 112 - 44;
// Every file is this long. A new hit reads its file over the buffer that the
// card is still playing from, until the card is told to start again; past
// the end of a short file the buffer reads as zero bytes, and the card would
// play one of them as a full-scale click. Files of equal length leave
// silence there instead. The player reads at most up to file offset 32809
// and plays up to L - 289, so L must stay at or below 33098.
constexpr int waveFileBytes = 33000;
constexpr int tailBytes = 320;  // at least this much silence after the sound
constexpr int longestSignal = waveFileBytes - 44 - leadInBytes - tailBytes;
