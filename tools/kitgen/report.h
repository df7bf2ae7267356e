// kitgen --report KITDIR: the figures of every wave file of a kit, and how
// far a drum's three variants lie apart.
#pragma once

#include <filesystem>
#include <ostream>

// Returns the exit status: 0, or 1 when a wave file could not be read.
int printReport(const std::filesystem::path& kitDir, std::ostream& out);
