#include "synth.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>

double Noise::next() {
    state ^= state << 13;
    state ^= state >> 17;
    state ^= state << 5;
    return static_cast<double>(state) / 2147483648.0 - 1.0;
}

double Biquad::run(double x) {
    double y = b0 * x + b1 * x1 + b2 * x2 - a1 * y1 - a2 * y2;
    x2 = x1;
    x1 = x;
    y2 = y1;
    y1 = y;
    return y;
}

namespace {

Biquad normalised(double b0, double b1, double b2, double a0, double a1, double a2) {
    Biquad f;
    f.b0 = b0 / a0;
    f.b1 = b1 / a0;
    f.b2 = b2 / a0;
    f.a1 = a1 / a0;
    f.a2 = a2 / a0;
    return f;
}

}  // namespace

Biquad lowPass(double frequency, double q) {
    double w = 2 * pi * frequency / sampleRate, c = std::cos(w), alpha = std::sin(w) / (2 * q);
    return normalised((1 - c) / 2, 1 - c, (1 - c) / 2, 1 + alpha, -2 * c, 1 - alpha);
}

Biquad highPass(double frequency, double q) {
    double w = 2 * pi * frequency / sampleRate, c = std::cos(w), alpha = std::sin(w) / (2 * q);
    return normalised((1 + c) / 2, -(1 + c), (1 + c) / 2, 1 + alpha, -2 * c, 1 - alpha);
}

Biquad bandPass(double frequency, double q) {
    double w = 2 * pi * frequency / sampleRate, c = std::cos(w), alpha = std::sin(w) / (2 * q);
    return normalised(alpha, 0, -alpha, 1 + alpha, -2 * c, 1 - alpha);
}

double decay(double t, double tau) { return std::exp(-t / tau); }

double rise(double t, double length) { return t >= length ? 1.0 : t / length; }

double tailFade(double t, double length, double fade) {
    if (t >= length) return 0.0;
    if (t <= length - fade) return 1.0;
    double k = (length - t) / fade;
    return 0.5 - 0.5 * std::cos(pi * k);
}

double saturate(double x, double drive) { return std::tanh(drive * x) / std::tanh(drive); }

std::vector<std::uint8_t> toWaveBytes(const std::vector<double>& signal, double peak) {
    double top = 0;
    for (double s : signal) top = std::max(top, std::abs(s));
    double gain = top > 0 ? peak * 127.0 / top : 0.0;
    std::vector<std::uint8_t> out(static_cast<std::size_t>(leadInBytes), 128);
    if (signal.size() > static_cast<std::size_t>(longestSignal)) throw std::length_error("sound too long for the player");
    for (double s : signal) {
        long v = std::lround(128.0 + s * gain);
        out.push_back(static_cast<std::uint8_t>(std::clamp(v, 1L, 255L)));
    }
    out.resize(static_cast<std::size_t>(waveFileBytes - 44), 128);
    return out;
}
