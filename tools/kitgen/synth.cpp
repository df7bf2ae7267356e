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

std::vector<double> inRoom(const std::vector<double>& dry, double wet) {
    struct Comb {
        std::vector<double> line;
        std::size_t at = 0;
        double low = 0;
    };
    static const double combMs[6] = {17.3, 19.1, 22.7, 24.1, 27.9, 30.7};
    static const double passMs[2] = {5.1, 1.7};
    Comb combs[6];
    for (int i = 0; i < 6; ++i) combs[i].line.assign(static_cast<std::size_t>(combMs[i] * sampleRate / 1000.0), 0.0);
    std::vector<double> passes[2];
    std::size_t passAt[2] = {0, 0};
    for (int i = 0; i < 2; ++i) passes[i].assign(static_cast<std::size_t>(passMs[i] * sampleRate / 1000.0), 0.0);
    const double feedback = 0.55, damping = 0.4;
    std::vector<double> out;
    out.reserve(dry.size());
    for (std::size_t n = 0; n < dry.size(); ++n) {
        double x = dry[n], sum = 0;
        for (Comb& c : combs) {
            double y = c.line[c.at];
            c.low = y * (1 - damping) + c.low * damping;
            c.line[c.at] = x + c.low * feedback;
            c.at = (c.at + 1) % c.line.size();
            sum += y;
        }
        sum /= 6.0;
        for (int i = 0; i < 2; ++i) {
            double delayed = passes[i][passAt[i]];
            double y = -sum * 0.5 + delayed;
            passes[i][passAt[i]] = sum + delayed * 0.5;
            passAt[i] = (passAt[i] + 1) % passes[i].size();
            sum = y;
        }
        double t = n / sampleRate, length = dry.size() / sampleRate;
        out.push_back((x + wet * sum) * tailFade(t, length, 0.06));
    }
    return out;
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
