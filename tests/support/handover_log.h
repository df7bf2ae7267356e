// The sound device's handovers as a window observer sees them, kept in a
// list made beforehand: they come on the device's callback, which may
// neither allocate nor lock.
#pragma once

#include <atomic>
#include <cstddef>
#include <vector>

#include "host/sdl/window_observer.h"

namespace testpc {

struct HandoverLog : host::WindowObserver {
    explicit HandoverLog(std::size_t most) : log(most) {}

    void handedOver(const host::AudioHandover& handover) override {
        const std::size_t at = count.load(std::memory_order_relaxed);
        if (at == log.size()) return;
        log[at] = handover;
        count.store(at + 1, std::memory_order_release);
    }
    std::size_t size() const { return count.load(std::memory_order_acquire); }
    std::vector<host::AudioHandover> handovers() const {
        return {log.begin(), log.begin() + static_cast<std::ptrdiff_t>(size())};
    }

private:
    std::vector<host::AudioHandover> log;
    std::atomic<std::size_t> count{0};
};

}  // namespace testpc
