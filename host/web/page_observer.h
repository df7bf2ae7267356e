// What a page run lets the page's benchmark see while it runs. The page
// hands in none unless it was opened to be measured, and then nothing is
// noted.
#pragma once

#include <cstdint>

namespace host {

struct PageObserver {
    virtual ~PageObserver() = default;
    // A transfer has just started; its first sample is the resampler's
    // frame `frame`.
    virtual void transferStarted(std::int64_t frame) = 0;
    // That frame has gone to the worklet as the worklet's frame `workletFrame`.
    virtual void frameGiven(std::int64_t frame, std::int64_t workletFrame) = 0;
};

}  // namespace host
