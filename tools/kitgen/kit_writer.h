// Writes a whole kit into a directory: data/ with the sprites, palette,
// picture and the 24 wave files, and the song files beside it.
#pragma once

#include <filesystem>
#include <map>
#include <string>

#include "writers.h"

// The built-in sound of one wave file of the table, as the file's bytes.
Bytes builtInWave(const std::string& name);

// Throws when `dir`/data is a link: the kit's waves would land wherever it points.
void refuseLinkedData(const std::filesystem::path& dir);

// `waves` holds the wave files that replace built-in ones, by name.
void writeKit(const std::filesystem::path& dir, const std::map<std::string, Bytes>& waves = {});
