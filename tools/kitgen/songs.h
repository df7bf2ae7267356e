// The start-up groove and the songs that come with the kit.
#pragma once

#include <string>
#include <vector>

struct Song {
    std::string name;
    std::vector<std::string> lines;  // one item a line; written with CR LF
};

// "default.txt", "demo.txt", then the extra songs (also kept in songs/).
const std::vector<Song>& kitSongs();
