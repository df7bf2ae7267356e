// The sound device closed while the card is idle, opened again by the next
// sound, against SDL's dummy driver (no server needed).
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "host/sdl/audio_output.h"
#include "host/sdl/card_sample_ring.h"
#include "host/sdl/real_time_link.h"
#include "pc/machine.h"
#include "tests/support/handover_log.h"

namespace {

using namespace std::chrono_literals;

TEST(IdleDevice, RestsAndTheSoundThatWakesItIsPlayedFromItsFirstSample) {
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    host::CardSampleRing ring;
    testpc::HandoverLog handovers(100000);  // outlives the device's callbacks
    host::SdlAudio audio;
    audio.observer = &handovers;
    std::string problem;
    ASSERT_TRUE(audio.open(ring, problem)) << problem;
    const std::int64_t origin = host::steadyNs();
    audio.start(origin);
    std::this_thread::sleep_for(100ms);

    audio.rest();
    EXPECT_TRUE(audio.resting());
    EXPECT_TRUE(audio.isOpen());
    const std::size_t beforeRest = handovers.size();
    EXPECT_GT(beforeRest, 0u);
    std::this_thread::sleep_for(60ms);
    EXPECT_EQ(handovers.size(), beforeRest) << "a resting device still ran its callback";

    // Silence, then a sound that began 40 ms ago (as if opening the device had taken that long).
    const auto first = static_cast<std::int64_t>((host::steadyNs() - 40'000'000 - origin) / pc::outputSampleNs);
    std::vector<std::uint8_t> samples(static_cast<std::size_t>(first), 128);
    samples.resize(samples.size() + 4000, 200);
    ring.write(samples.data(), samples.size(), false);
    audio.wake(first);
    EXPECT_FALSE(audio.resting());
    std::this_thread::sleep_for(100ms);

    const std::vector<host::AudioHandover> all = handovers.handovers();
    ASSERT_GT(all.size(), beforeRest + 2) << "the device did not run again";
    // One of the first two buffers after the wake hands the sound's first
    // sample over, and none found a sample missing.
    const bool firstTwo = all[beforeRest].endSample > first || all[beforeRest + 1].endSample > first;
    EXPECT_TRUE(firstTwo) << all[beforeRest].endSample << " " << all[beforeRest + 1].endSample << " " << first;
    EXPECT_LE(all[beforeRest].endSample, first + 400) << "the sound's start was skipped";
    EXPECT_EQ(audio.underruns(), 0);
    audio.close();
}

}  // namespace
