#pragma once
#include <filesystem>
#include <ostream>
int makeKitFromSamples(const std::filesystem::path& source, const std::filesystem::path& out, std::ostream& notes, std::ostream& errors);
