// A recording read back with libsndfile, whatever its container: the
// samples as the card played them (8-bit unsigned, one byte a sample).
//
//   testpc::Recording r = testpc::readRecording(kit / "r.wav");
//   EXPECT_EQ(r.problem, "");
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace testpc {

struct Recording {
    std::string problem;   // not empty: libsndfile could not read it
    int format = 0;        // SF_FORMAT_... major | subtype
    int rate = 0;
    int channels = 0;
    std::int64_t frames = 0;  // as the header says
    std::vector<std::uint8_t> samples;
};

Recording readRecording(const std::filesystem::path& path);

}  // namespace testpc
