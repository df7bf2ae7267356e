/*
 * Works on sound one sample at a time. Noise and Biquad carry their state from call to call, so
 * samples must go through them once each and in time order. The filter makers return a section at
 * rest, while the envelopes depend on their arguments alone. inRoom and withoutOffset take a whole
 * signal and keep their state inside the call, so one sound leaves nothing behind for the next.
 */
#include "synth.h"

#include <algorithm>
#include <cmath>

// A xorshift step. A state of 0 would stay 0 for good, which is why the constructor turns seed 0
// into 1. A state of 2^31 gives 0.0.
double Noise::next() {
    state ^= state << 13;
    state ^= state >> 17;
    state ^= state << 5;
    return static_cast<double>(state) / 2147483648.0 - 1.0;
}

double Biquad::run(double x) {
    double y = b0 * x + b1 * x1 + b2 * x2 - a1 * y1 - a2 * y2;
    // The older pair takes over the last values before these are overwritten.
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

// The three b terms add up to 0, so a constant input dies away to 0; withoutOffset rests on this.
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
    // k falls from 1 to 0 over the fade. With fade 0 one of the two returns above is taken, so
    // nothing is divided by 0.
    double k = (length - t) / fade;
    return 0.5 - 0.5 * std::cos(pi * k);
}

std::vector<double> inRoom(const std::vector<double>& dry, double wet, double tail) {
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
    const std::size_t length = dry.size() + static_cast<std::size_t>(tail * sampleRate);
    out.reserve(length);
    for (std::size_t n = 0; n < length; ++n) {
        double x = n < dry.size() ? dry[n] : 0.0, sum = 0;
        for (Comb& c : combs) {
            double y = c.line[c.at];
            // A low-pass inside the loop: high notes fade sooner than low ones. Its own gain is at
            // most 1, so each trip round the line keeps at most 0.55 and the echoes die out.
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
        out.push_back(x + wet * sum);
    }
    return out;
}

std::vector<double> withoutOffset(const std::vector<double>& x) {
    Biquad a = highPass(12, 0.6);
    std::vector<double> out;
    out.reserve(x.size());
    for (double s : x) out.push_back(a.run(s));
    return out;
}

