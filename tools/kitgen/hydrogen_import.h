// kitgen --hydrogen DRUMKIT OUT: a kit from a Hydrogen drumkit, a folder
// holding drumkit.xml or a .h2drumkit archive. A drum the drumkit lacks is
// the built-in one, with a line saying so.
#pragma once

#include <filesystem>
#include <ostream>
#include <vector>

#include "recorded_kit.h"

std::vector<RecordedSound> hydrogenStrokes(const std::filesystem::path& drumkit, std::ostream& notes);

void makeKitFromHydrogen(const std::filesystem::path& drumkit, const std::filesystem::path& out, std::ostream& told);
