// The sound device's buffer: its size by server and scheduling, the steps
// it grows by, and which callbacks count as late, on made-up times.
#include "host/sdl/device/device_buffer.h"

#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "tests/support/test_pc.h"

namespace {

constexpr std::int64_t ms = 1'000'000;

struct SizeCase {
    const char* driver;
    bool realTime;
    int frames;
};

TEST(DeviceBuffer, IsChosenByTheServerAndByRealTime) {
    const SizeCase cases[] = {
        {"pipewire", true, 256}, {"pipewire", false, 512}, {"pulseaudio", true, 512},
        {"pulseaudio", false, 1024}, {"alsa", true, 256}, {"alsa", false, 512},
    };
    for (const SizeCase& c : cases) {
        EXPECT_EQ(host::bufferFramesFor(c.driver, c.realTime), c.frames) << c.driver << " " << c.realTime;
    }
}

TEST(DeviceBuffer, GrowsByDoublingUpToTheLargest) {
    EXPECT_EQ(host::grownFrames(256), 512);
    EXPECT_EQ(host::grownFrames(1024), 2048);
    EXPECT_EQ(host::grownFrames(2048), 2048);
    // A device that gave more than the largest keeps it.
    EXPECT_EQ(host::grownFrames(4096), 4096);
}

TEST(DeviceBuffer, PipeWireIsFoundByItsSocketAlone) {
    testpc::TempDir temp;
    EXPECT_EQ(host::serverDriver(nullptr), "");
    EXPECT_EQ(host::serverDriver(""), "");
    EXPECT_EQ(host::serverDriver(temp.path.c_str()), "");
    // A file of that name is not a server.
    std::ofstream(temp.path / "pipewire-0") << "";
    EXPECT_EQ(host::serverDriver(temp.path.c_str()), "");
    std::filesystem::remove(temp.path / "pipewire-0");
    const int listening = socket(AF_UNIX, SOCK_STREAM, 0);
    ASSERT_GE(listening, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const std::string path = (temp.path / "pipewire-0").string();
    ASSERT_LT(path.size(), sizeof address.sun_path);
    std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
    ASSERT_EQ(bind(listening, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    EXPECT_EQ(host::serverDriver(temp.path.c_str()), "pipewire");
    close(listening);
}

// Callbacks of a 5.33 ms buffer (256 frames at 48 kHz): later than the
// buffer and 2 ms more is a gap the server played, while there is sound.
struct LateCase {
    const char* name;
    std::vector<double> apartMs;  // from one callback to the next
    int onTimeAfterEach;          // callbacks on time after each of those
    bool loud;
    int late;
    bool wantsLarger;
};

class DeviceBufferLate : public testing::TestWithParam<LateCase> {};

TEST_P(DeviceBufferLate, CountsCallbacksLaterThanTheirBufferWhileTheCardPlays) {
    const LateCase& c = GetParam();
    host::LateCallbacks late(256 * 1'000'000'000LL / 48000);
    std::int64_t at = 5'000 * ms;
    EXPECT_FALSE(late.note(at, c.loud)) << "the first callback has none before it";
    for (double apart : c.apartMs) {
        late.note(at += static_cast<std::int64_t>(apart * ms), c.loud);
        for (int i = 0; i < c.onTimeAfterEach; ++i) EXPECT_FALSE(late.note(at += 5'333'333, c.loud));
    }
    EXPECT_EQ(late.count(), c.late);
    EXPECT_EQ(late.wantsLarger(), c.wantsLarger);
}

INSTANTIATE_TEST_SUITE_P(
    DeviceBuffer, DeviceBufferLate,
    testing::Values(LateCase{"OnTime", {5.33, 5.33, 5.33, 5.33}, 0, true, 0, false},
                    // A burst after a pause is on time as a whole.
                    LateCase{"JitterWithinTheMargin", {7.3, 3.3, 5.3, 7.3, 3.3}, 0, true, 0, false},
                    LateCase{"JustOverTheMargin", {7.4}, 0, true, 1, false},
                    LateCase{"TwoLate", {20, 30}, 100, true, 2, false},
                    LateCase{"ThreeLateInTenSeconds", {20, 30, 40}, 800, true, 3, true},
                    // Too far apart to say the buffer is too short.
                    LateCase{"ThreeLateInALongerTime", {20, 30, 40}, 1200, true, 3, false},
                    LateCase{"LateInSilence", {50, 50, 50, 50}, 0, false, 0, false}),
    [](const testing::TestParamInfo<LateCase>& info) { return std::string(info.param.name); });

// Three late callbacks ask for a larger buffer; the reopening waits for a
// silence of the card, or two seconds of sound without one.
struct GrowCase {
    const char* name;
    double loudAfterMs;  // sound after the third late one, then silence
    double growsAtMs;    // after the third late one
};

TEST(DeviceBuffer, GrowsAtASilenceOrTwoSecondsOn) {
    const GrowCase cases[] = {{"SilenceAtOnce", 0, 0}, {"SilenceAfterASecond", 1000, 1000},
                              {"SoundForThreeSeconds", 3000, 2000}};
    for (const GrowCase& c : cases) {
        host::LateCallbacks late(256 * 1'000'000'000LL / 48000);
        std::int64_t at = 5'000 * ms;
        late.note(at, true);
        for (int i = 0; i < 3; ++i) ASSERT_TRUE(late.note(at += 20 * ms, true)) << c.name;
        const std::int64_t third = at;
        double grewAt = -1;
        for (int i = 0; i < 1000 && grewAt < 0; ++i) {
            const bool quiet = at - third >= static_cast<std::int64_t>(c.loudAfterMs * ms);
            if (late.growNow(at, quiet)) grewAt = static_cast<double>(at - third) / ms;
            late.note(at += 5'333'333, !quiet);
        }
        EXPECT_NEAR(grewAt, c.growsAtMs, 5.4) << c.name;
    }
}

}  // namespace
