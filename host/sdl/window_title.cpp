#include "host/sdl/window_title.h"

namespace host {

std::string windowTitle(const HostOptions& options) {
    std::string song = commandTailOf(options);
    song.erase(0, song.find_first_not_of(' '));
    return song.empty() ? "KETOBA" : "KETOBA - " + song;
}

}  // namespace host
