/*
 * Turns the drum kit of a SoundFont into recorded strokes by playing it through an offline
 * synthesizer. The file's header is checked first, then one player is opened and used for the
 * whole run, so its strokes must not run into one another. Each drum is struck at full velocity to
 * learn its loudest level, and the softer strokes are found by measuring others against that
 * level. The strokes and the notes on silent drums then go together to the kit installer.
 */
#include "soundfont_import.h"

#include <fluidsynth.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <memory>
#include <sstream>
#include <stdexcept>
#include <string>

#include "kit_install.h"
#include "sample_import.h"
#include "stroke_names.h"
#include "synth.h"
#include "wave_layout.h"

namespace fs = std::filesystem;

namespace {

// MIDI channel 10 counted from 0, where General MIDI puts percussion.
constexpr int drumChannel = 9;
constexpr double strokeStepDb = 2.5;

// The library's log callback is process-wide, so its last message is kept at file scope for the
// exceptions thrown in Player.
std::string lastError;

void keepError(int, const char* message, void*) { lastError = message ? message : ""; }
void dropMessage(int, const char*, void*) {}

struct Player {
    // Declared before synth so that it is destroyed after it: the synth needs its settings for as
    // long as it lives.
    std::unique_ptr<fluid_settings_t, void (*)(fluid_settings_t*)> settings{new_fluid_settings(), delete_fluid_settings};
    std::unique_ptr<fluid_synth_t, void (*)(fluid_synth_t*)> synth{nullptr, delete_fluid_synth};

    Player(const fs::path& file, int preset) {
        fluid_set_log_function(FLUID_ERR, keepError, nullptr);
        for (int level : {FLUID_WARN, FLUID_INFO, FLUID_DBG}) fluid_set_log_function(level, dropMessage, nullptr);
        fluid_settings_setnum(settings.get(), "synth.sample-rate", sampleRate);
        // The drums dry: the kit's room is the listener's.
        fluid_settings_setint(settings.get(), "synth.reverb.active", 0);
        fluid_settings_setint(settings.get(), "synth.chorus.active", 0);
        // Only the samples of the drum kit are loaded, not the whole font.
        fluid_settings_setint(settings.get(), "synth.dynamic-sample-loading", 1);
        synth.reset(new_fluid_synth(settings.get()));
        if (!synth) throw std::runtime_error("the SoundFont player cannot start: " + lastError);
        const int id = fluid_synth_sfload(synth.get(), file.string().c_str(), 0);
        if (id == FLUID_FAILED) throw std::runtime_error(file.string() + ": not a SoundFont that can be loaded (" + lastError + ")");
        if (fluid_synth_program_select(synth.get(), drumChannel, id, 128, preset) != FLUID_OK)
            throw std::runtime_error(file.string() + ": no drum kit at bank 128, preset " + std::to_string(preset));
    }

    // One stroke from silence, as long as a wave can hold and a little more.
    std::vector<double> play(int key, int velocity) {
        const int frames = longestSignal + 1024;
        std::vector<float> left(static_cast<std::size_t>(frames)), right(left.size());
        fluid_synth_noteon(synth.get(), drumChannel, key, velocity);
        fluid_synth_write_float(synth.get(), frames, left.data(), 0, 1, right.data(), 0, 1);
        fluid_synth_noteoff(synth.get(), drumChannel, key);
        // The note is cut, then 4096 frames are rendered and thrown away, so that its tail is not
        // heard in the next stroke, which may be a measurement.
        fluid_synth_all_sounds_off(synth.get(), drumChannel);
        std::vector<float> flush(4096);
        fluid_synth_write_float(synth.get(), 4096, flush.data(), 0, 1, flush.data(), 0, 1);
        std::vector<double> mono(left.size());
        for (std::size_t i = 0; i < mono.size(); ++i) mono[i] = 0.5 * (left[i] + right[i]);
        return mono;
    }
};

// The level of a stroke's first 50 ms, in dB, from its start.
double levelOf(const std::vector<double>& x) {
    std::size_t first = 0;
    while (first < x.size() && std::abs(x[first]) < 1e-5) ++first;
    // 1102 samples at 22050 Hz. The sum is divided by this count even when fewer samples remain,
    // so a very short sound measures quieter.
    const std::size_t n = static_cast<std::size_t>(0.05 * sampleRate);
    double sum = 0;
    for (std::size_t i = first; i < first + n && i < x.size(); ++i) sum += x[i] * x[i];
    // Pure silence would ask for the logarithm of 0; -400 puts it well under the -90 dB limit for
    // a drum that plays.
    return sum > 0 ? 10 * std::log10(sum / static_cast<double>(n)) : -400;
}

// The velocity whose stroke is nearest `target` dB: levels rise with
// velocity, so halving finds it in a few strokes.
int velocityFor(Player& player, int key, double target) {
    // Velocity 0 would mean note-off, so the search starts at 1. At most seven halvings bring the
    // two ends side by side.
    int low = 1, high = 127;
    while (high - low > 1) {
        const int mid = (low + high) / 2;
        (levelOf(player.play(key, mid)) < target ? low : high) = mid;
    }
    // Both neighbours are played again and compared; on a tie the higher velocity wins.
    return std::abs(levelOf(player.play(key, low)) - target) < std::abs(levelOf(player.play(key, high)) - target) ? low : high;
}

}  // namespace

int gmKeyOf(int instrument) {
    static const int keys[9] = {0, 36, 38, 42, 46, 49, 50, 47, 45};
    return instrument >= 1 && instrument <= 8 ? keys[instrument] : 0;
}

std::vector<RecordedSound> soundFontStrokes(const fs::path& file, int preset, std::ostream& notes) {
    if (!fs::is_regular_file(file)) throw std::runtime_error(file.string() + ": not a file");
    // Told here: the player's loaders would say more than one line about it.
    char head[12] = {};
    // A file shorter than 12 bytes leaves zeros in head, so the comparison below turns it away
    // too.
    std::ifstream(file, std::ios::binary).read(head, sizeof head);
    if (std::string(head, 4) != "RIFF" || std::string(head + 8, 4) != "sfbk")
        throw std::runtime_error(file.string() + ": not a SoundFont that can be loaded (no RIFF sfbk header)");
    Player player(file, preset);
    std::vector<RecordedSound> sounds;
    const std::string from = file.filename().string() + " preset " + std::to_string(preset) + " key ";
    for (int instrument = 1; instrument <= 8; ++instrument) {
        const int key = gmKeyOf(instrument);
        std::vector<double> hard = player.play(key, 127);
        const double top = levelOf(hard);
        if (top < -90) {
            notes << drumName(instrument) << ": the SoundFont plays nothing at key " << key << ", the built-in "
                  << drumName(instrument) << "\n";
            continue;
        }
        for (int variant = 1; variant <= 3; ++variant) {
            // With a top of -12 dB the soft stroke aims at -17 dB and the medium one at -14.5 dB;
            // the hard one reuses the stroke already played.
            const int velocity = variant == 3 ? 127 : velocityFor(player, key, top - strokeStepDb * (3 - variant));
            std::vector<double> x = variant == 3 ? hard : player.play(key, velocity);
            const std::string origin = from + std::to_string(key) + " velocity " + std::to_string(velocity);
            sounds.push_back({instrument, variant, std::move(x), 0, origin});
        }
    }
    if (sounds.empty()) throw std::runtime_error(file.string() + ": its drum kit plays none of the kit's drums");
    return sounds;
}

void makeKitFromSoundFont(const fs::path& file, int preset, const fs::path& out, std::ostream& told) {
    refuseSourceInKit(file, out);
    // Notes are gathered here rather than written to told at once, so a throw while the strokes
    // are played leaves no half-finished report.
    std::ostringstream notes;
    std::vector<RecordedSound> sounds = soundFontStrokes(file, preset, notes);
    installRecorded(sounds, out, notes.str(), told);
}
