// Figures that say how a drum sound will be heard: levels, brightness, the
// attack, the pitch and how the tail dies. The kit's report prints them.
#pragma once

#include <vector>

// One sound as the card plays it: samples in steps of the 8-bit scale
// (byte - 128), at 22050 Hz.
struct SoundFigures {
    double sounding = 0;      // seconds until the last sample more than 2 steps from silence
    double peakDb = 0;        // of full scale (128 steps)
    double hitDb = 0;         // RMS of the first 50 ms: how loud the stroke strikes
    double rmsDb = 0;         // over the first 330 ms, one step at the start-up tempo
    double rmsAbove150Db = 0; // the same through a 150 Hz high-pass: what small speakers leave
    double centroidHz = 0;    // of the first 330 ms
    double attackHighDb = 0;  // energy above 1 kHz in the first 15 ms, against all of it
    double pitchHz = 0;       // the strongest low partial from 30 to 230 ms; 0 where none stands out
    double fall20 = 0;        // seconds until the level over 20 ms stays 20 dB under its loudest
    double stepsAt330 = 0;    // largest swing between 330 and 340 ms: what a cut there clicks with
    double endDb = 0;         // level where the fade has taken 3 dB off the decay, against a sine at the peak; 0 if too short to tell
    double linesDb = 0;       // strongest steady line over the spectrum's local median, 0.35 to 0.85 s; 0 if shorter
    // The shape of the stroke, first 50 ms unless said.
    double crestDb = 0;       // peak over RMS: a struck skin is spiky, a clipped one a block
    double flatTop = 0;       // share of samples within 3 steps of the peak, 0..1: sound pressed flat
    double jump = 0;          // largest sample-to-sample step in the first 3 ms
    double fall40 = 0;        // seconds until the level over 20 ms stays 40 dB under its loudest
    double midShareDb = 0;    // energy from 0.5 to 2 kHz against all of it: a drum's body
    double highShareDb = 0;   // energy above 2 kHz against all of it
    double mean = 0;          // in steps, over the sounding part: what a cut clicks with if it is not 0
};

SoundFigures measureSound(const std::vector<double>& steps);

// Power spectrum of one Hann-windowed stretch, zero-padded to `size` (a
// power of two); bins are sampleRate / size apart.
std::vector<double> powerSpectrum(const std::vector<double>& x, std::size_t from, std::size_t count, std::size_t size);

double toDb(double ratio);
