#include "host/sdl/window_title.h"

namespace host {

std::string windowTitle(const HostOptions& options) {
    // A song by path shows as the user named it, not by its DOS name.
    std::string song = options.songShown.empty() ? commandTailOf(options) : options.songShown;
    song.erase(0, song.find_first_not_of(' '));
    return song.empty() ? "KETOBA" : "KETOBA - " + song;
}

}  // namespace host
