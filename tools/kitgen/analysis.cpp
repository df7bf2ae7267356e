/*
 * Measures a drum sound in the time and frequency domains and gathers the results in one set of
 * figures. Levels come from RMS windows, and brightness, pitch and steady lines from power spectra
 * made by a shared in-place FFT. The position of the last audible sample is found first, since the
 * mean and the search for lines depend on it. Stretches that run past the end of a short sound are
 * cut or padded with zeros.
 */
#include "analysis.h"

#include <algorithm>
#include <cmath>
#include <complex>

#include "synth.h"

namespace {

// Forward radix-2 transform in place, without scaling. The size must be a power of two: the
// reordering and the doubling block lengths both rely on it.
void fft(std::vector<std::complex<double>>& a) {
    const std::size_t n = a.size();
    for (std::size_t i = 1, j = 0; i < n; ++i) {
        std::size_t bit = n >> 1;
        // Adds one to j with its bits in reverse order: for n = 8, j runs 0, 4, 2, 6, 1, 5, 3, 7.
        for (; j & bit; bit >>= 1) j ^= bit;
        j ^= bit;
        // Swapping only when i is below j exchanges each pair once; a second swap would undo it.
        if (i < j) std::swap(a[i], a[j]);
    }
    for (std::size_t len = 2; len <= n; len <<= 1) {
        const std::complex<double> w = std::polar(1.0, -2 * pi / static_cast<double>(len));
        for (std::size_t i = 0; i < n; i += len) {
            std::complex<double> wk = 1;
            for (std::size_t k = 0; k < len / 2; ++k, wk *= w) {
                auto u = a[i + k], v = a[i + k + len / 2] * wk;
                a[i + k] = u + v;
                a[i + k + len / 2] = u - v;
            }
        }
    }
}

std::size_t samples(double seconds) { return static_cast<std::size_t>(std::lround(seconds * sampleRate)); }

// Divides by the samples really present, not by `count`, so a sound shorter than the stretch is
// not made quieter; an empty stretch gives 0.
double rms(const std::vector<double>& x, std::size_t from, std::size_t count) {
    double sum = 0;
    std::size_t n = 0;
    for (std::size_t i = from; i < from + count && i < x.size(); ++i, ++n) sum += x[i] * x[i];
    return n ? std::sqrt(sum / static_cast<double>(n)) : 0.0;
}

// Seconds until the level over `window` samples, taken every `hop`, stays
// under `ratio` of its loudest.
double fallTo(const std::vector<double>& level, std::size_t hop, std::size_t window, double ratio) {
    double top = level.empty() ? 0 : *std::max_element(level.begin(), level.end());
    // Walking back from the end finds the last window still loud enough, so a dip followed by a
    // swell does not count as the fall. The time returned is that window's end.
    for (std::size_t i = level.size(); i-- > 0;)
        if (level[i] >= top * ratio) return (i * hop + window) / sampleRate;
    return 0;
}

// Energy from `low` to `high` Hz against all of it, in dB, over the first
// `count` samples: flat from the start, where the stroke is, and tapered
// over the last 10 ms so that the cut is not heard as high sound.
double shareDb(const std::vector<double>& x, std::size_t count, double low, double high) {
    const std::size_t size = 2048, taper = samples(0.01);
    std::vector<std::complex<double>> a(size, 0.0);
    for (std::size_t i = 0; i < count && i < x.size() && i < size; ++i) {
        // The weight is 1 up to `taper` samples before the cut, then follows half a cosine down to
        // nearly 0 at the last sample.
        double w = i + taper < count ? 1.0 : 0.5 - 0.5 * std::cos(pi * (count - i) / static_cast<double>(taper));
        a[i] = x[i] * w;
    }
    fft(a);
    double part = 0, all = 0;
    // Bin 0 is left out, so a constant offset counts neither as part nor as whole.
    for (std::size_t k = 1; k < size / 2; ++k) {
        double p = std::norm(a[k]), hz = k * sampleRate / size;
        all += p;
        if (hz >= low && hz < high) part += p;
    }
    // The floor of 1e-12 of the whole limits the result to -120 dB, the value silence gets too.
    return all > 0 ? 10 * std::log10(std::max(part, 1e-12 * all) / all) : -120;
}

void measureShape(const std::vector<double>& x, std::size_t last, SoundFigures& f) {
    const std::size_t hit = std::min(x.size(), samples(0.05));
    double peak = 0;
    for (std::size_t i = 0; i < hit; ++i) peak = std::max(peak, std::abs(x[i]));
    const double level = rms(x, 0, hit);
    // A peak of 100 over an RMS of 50 gives about 6 dB.
    f.crestDb = level > 0 ? toDb(peak / level) : 0;
    std::size_t flat = 0;
    // Without the test on the peak, silence would count as wholly flat, as every 0 is above -3.
    for (std::size_t i = 0; i < hit; ++i) flat += peak > 0 && std::abs(x[i]) >= peak - 3;
    f.flatTop = hit ? static_cast<double>(flat) / static_cast<double>(hit) : 0;
    for (std::size_t i = 1; i < samples(0.003) && i < x.size(); ++i) f.jump = std::max(f.jump, std::abs(x[i] - x[i - 1]));
    f.midShareDb = shareDb(x, hit, 500, 2000);
    f.highShareDb = shareDb(x, hit, 2000, sampleRate);
    double sum = 0;
    for (std::size_t i = 0; i < last; ++i) sum += x[i];
    f.mean = last ? sum / static_cast<double>(last) : 0;
}

}  // namespace

// For amplitudes: a ratio of 0.1 gives -20 dB. Ratios of energy in this code take 10 * log10
// directly instead.
double toDb(double ratio) { return ratio > 0 ? 20 * std::log10(ratio) : -120.0; }

std::vector<double> powerSpectrum(const std::vector<double>& x, std::size_t from, std::size_t count, std::size_t size) {
    std::vector<std::complex<double>> a(size, 0.0);
    for (std::size_t i = 0; i < count && i < size; ++i) {
        // The half-sample offset makes the window symmetric over `count` samples; the zeros after
        // them only make the bins finer.
        double w = 0.5 - 0.5 * std::cos(2 * pi * (i + 0.5) / static_cast<double>(count));
        a[i] = (from + i < x.size() ? x[from + i] : 0.0) * w;
    }
    fft(a);
    std::vector<double> power(size / 2);
    for (std::size_t k = 0; k < power.size(); ++k) power[k] = std::norm(a[k]);
    return power;
}

SoundFigures measureSound(const std::vector<double>& x) {
    SoundFigures f;
    std::size_t last = x.size();
    while (last > 0 && std::abs(x[last - 1]) <= 2) --last;
    f.sounding = last / sampleRate;
    double peak = 0;
    for (double s : x) peak = std::max(peak, std::abs(s));
    f.peakDb = toDb(peak / 128.0);
    const std::size_t step = samples(0.33);
    f.hitDb = toDb(rms(x, 0, samples(0.05)) / 128.0);
    f.rmsDb = toDb(rms(x, 0, step) / 128.0);
    {
        // Two filters in series cut the lows more steeply than one. Samples pass through in order
        // from the start of the sound.
        Biquad a = highPass(150), b = highPass(150);
        std::vector<double> high;
        for (std::size_t i = 0; i < step && i < x.size(); ++i) high.push_back(b.run(a.run(x[i])));
        f.rmsAbove150Db = toDb(rms(high, 0, step) / 128.0);
    }
    {
        auto power = powerSpectrum(x, 0, step, 8192);
        double weighted = 0, all = 0;
        for (std::size_t k = 0; k < power.size(); ++k) {
            // The mean frequency weighted by power; at 22050 Hz a bin is about 2.7 Hz wide.
            weighted += power[k] * k * sampleRate / 8192.0;
            all += power[k];
        }
        f.centroidHz = all > 0 ? weighted / all : 0;
    }
    {
        // Plain sums over the first 15 ms, no window: the attack is the edge.
        std::vector<std::complex<double>> a(1024, 0.0);
        for (std::size_t i = 0; i < samples(0.015) && i < x.size(); ++i) a[i] = x[i];
        fft(a);
        double high = 0, all = 0;
        for (std::size_t k = 1; k < 512; ++k) {
            double p = std::norm(a[k]);
            all += p;
            // Bins are about 21.5 Hz apart, so bin 47, near 1012 Hz, is the first to count as
            // high.
            if (k * sampleRate / 1024.0 >= 1000) high += p;
        }
        f.attackHighDb = all > 0 ? 10 * std::log10(std::max(high, 1e-12) / all) : -120;
    }
    {
        const std::size_t from = samples(0.03), count = samples(0.2), size = 16384;
        // At least half of the 200 ms stretch must hold sound, so anything under about 130 ms gets
        // no pitch.
        if (x.size() > from + count / 2) {
            auto power = powerSpectrum(x, from, count, size);
            std::size_t best = 0;
            for (std::size_t k = 1; k + 1 < power.size(); ++k) {
                double hz = k * sampleRate / size;
                if (hz < 30 || hz > 1000) continue;
                // Bin 0 lies below 30 Hz and can never be chosen, so 0 can stand for no peak yet.
                if (!best || power[k] > power[best]) best = k;
            }
            // Tonal where that peak carries much of the whole sound's energy.
            double all = 0;
            for (double p : power) all += p;
            double around = 0;
            // Twenty bins each side are about 27 Hz. The lower bound is tested first because the
            // index is unsigned and would wrap.
            for (std::size_t k = best > 20 ? best - 20 : 0; k <= best + 20 && k < power.size(); ++k) around += power[k];
            if (best && around > 0.25 * all) {
                double l = std::log(power[best - 1] + 1e-30), c = std::log(power[best] + 1e-30), r = std::log(power[best + 1] + 1e-30);
                // The top of a parabola through the three log powers, in bins from the peak. With
                // l = 1, c = 3, r = 2 the shift is 1/6, towards the louder neighbour.
                double shift = 0.5 * (l - r) / (l - 2 * c + r);
                f.pitchHz = (best + shift) * sampleRate / size;
            }
        }
    }
    {
        const std::size_t hop = samples(0.005), window = samples(0.02);
        std::vector<double> level;
        // Only whole windows are taken; a sound under 20 ms yields none, and both falls stay 0.
        for (std::size_t i = 0; i + window <= x.size(); i += hop) level.push_back(rms(x, i, window));
        f.fall20 = fallTo(level, hop, window, 0.1);
        f.fall40 = fallTo(level, hop, window, 0.01);
        double swing = 0;
        for (std::size_t i = step; i < step + samples(0.01) && i < x.size(); ++i) swing = std::max(swing, std::abs(x[i]));
        f.stepsAt330 = swing;
        // Where the file's fade has taken 3 dB off the sound's own decay:
        // walking back from its end, the first place whose level is within
        // 3 dB of the line through the 100 to 300 ms before it. Read against
        // a sine at the peak.
        std::size_t end = x.size();
        while (end > 0 && x[end - 1] == 0) --end;
        std::vector<double> db;
        for (std::size_t i = 0; i + window <= end; i += hop)
            db.push_back(toDb(rms(x, i, window) * std::sqrt(2.0) / std::max(peak, 1e-9)));
        // Places are 5 ms apart, so k - 60 to k - 20 is 300 to 100 ms before. The last k tried is
        // 28, where the line still has places 0 to 8 to fit; a shorter list leaves the figure at
        // 0.
        for (std::size_t k = db.size(); k-- > 28;) {
            const std::size_t from = k >= 60 ? k - 60 : 0, to = k - 20;
            double n = 0, sx = 0, sy = 0, sxx = 0, sxy = 0;
            for (std::size_t j = from; j <= to; ++j) {
                n += 1;
                sx += j;
                sy += db[j];
                sxx += double(j) * j;
                sxy += j * db[j];
            }
            // Least-squares line through those levels, with the place number as x.
            const double slope = (n * sxy - sx * sy) / (n * sxx - sx * sx), at = (sy - slope * sx) / n;
            f.endDb = db[k];
            if (db[k] >= at + slope * k - 3) break;
        }
    }
    {
        const std::size_t from = samples(0.35), to = samples(0.85), size = 2048;
        if (last >= to) {
            std::vector<double> sum(size / 2, 0.0);
            // Half-overlapping stretches are summed: chance peaks of noise even out, while a
            // steady line stays in the same bin.
            for (std::size_t at = from; at + size <= to; at += size / 2) {
                auto p = powerSpectrum(x, at, size, size);
                for (std::size_t k = 0; k < sum.size(); ++k) sum[k] += p[k];
            }
            // Against the median of the bins round it, so that the
            // spectrum's slope does not count as a line.
            double most = 1;
            for (std::size_t k = 0; k < sum.size(); ++k) {
                double hz = k * sampleRate / size;
                if (hz < 300 || hz > 9000) continue;
                // 300 Hz is about bin 28, so k - 25 cannot go below 0. The neighbourhood is 51
                // bins with k in the middle.
                std::vector<double> near(sum.begin() + static_cast<long>(k - 25), sum.begin() + static_cast<long>(std::min(sum.size(), k + 26)));
                // Puts only the middle value in its place, which is all the median needs, without
                // a full sort.
                std::nth_element(near.begin(), near.begin() + static_cast<long>(near.size() / 2), near.end());
                double median = near[near.size() / 2];
                if (median > 0) most = std::max(most, sum[k] / median);
            }
            f.linesDb = 10 * std::log10(most);
        }
    }
    measureShape(x, last, f);
    return f;
}
