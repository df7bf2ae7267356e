#include "sample_import.h"
int makeKitFromSamples(const std::filesystem::path&, const std::filesystem::path&, std::ostream&, std::ostream&) { return 1; }
