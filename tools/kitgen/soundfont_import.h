// kitgen --soundfont FILE.sf2 [--preset N] OUT: the General MIDI drum kit of
// a SoundFont (bank 128, preset N) played offline by libfluidsynth, each
// drum at three velocities chosen by measuring it, so that the soft, medium
// and hard strokes lie about 2.5 dB apart.
#pragma once

#include <filesystem>
#include <ostream>
#include <vector>

#include "recorded_kit.h"

// The General MIDI key of each of the kit's drums, 1..8.
int gmKeyOf(int instrument);

// The strokes the SoundFont plays; a drum it plays as silence is left out,
// with a line to `notes`. Throws std::runtime_error when the file cannot be
// loaded or has no such preset.
std::vector<RecordedSound> soundFontStrokes(const std::filesystem::path& file, int preset, std::ostream& notes);

void makeKitFromSoundFont(const std::filesystem::path& file, int preset, const std::filesystem::path& out,
                          std::ostream& told);
