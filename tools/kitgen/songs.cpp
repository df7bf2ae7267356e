/*
 * Builds the step patterns that come with the kit, each a file name with the lines that belong in
 * it. Longer songs are written bar by bar, and a helper flattens the bars into one step a line and
 * closes the list with "-1". The bars are only there for the reader: no mark between them survives
 * into the lines. default.txt does not go through the helper, so its four lines carry no closing
 * "-1".
 */
#include "songs.h"

#include <initializer_list>

namespace {

// Steps are instrument numbers: 0 rest, 1 kick, 2 snare, 3 closed hat,
// 4 open hat, 5 crash, 6 high tom, 7 middle tom, 8 low tom, 9 any drum.
std::vector<std::string> steps(std::initializer_list<std::initializer_list<int>> bars) {
    std::vector<std::string> lines;
    for (const auto& bar : bars)
        for (int s : bar) lines.push_back(std::to_string(s));
    // Added once, after the last bar: {{1, 3}, {2, 0}} becomes 1, 3, 2, 0, -1, and demo.txt's 8
    // bars of 8 steps make 65 lines.
    lines.push_back("-1");
    return lines;
}

}  // namespace

const std::vector<Song>& kitSongs() {
    // Built on the first call and kept until the program ends, so callers may hold on to the
    // reference.
    static const std::vector<Song> songs = {
        // Kick, hat, snare, hat: the beat every drum machine starts on.
        {"default.txt", {"1", "3", "2", "3"}},
        {"demo.txt", steps({
                         {5, 3, 2, 3, 1, 3, 2, 3},
                         {1, 3, 2, 3, 1, 1, 2, 4},
                         {1, 3, 2, 3, 1, 3, 2, 3},
                         {2, 2, 6, 6, 7, 7, 8, 8},
                         {5, 3, 2, 3, 1, 4, 2, 3},
                         {1, 3, 2, 0, 1, 1, 2, 4},
                         {1, 3, 2, 3, 1, 9, 2, 3},
                         {6, 6, 7, 7, 8, 8, 1, 0},
                     })},
        {"rock.txt", steps({
                         {5, 3, 2, 3, 1, 1, 2, 3},
                         {1, 3, 2, 3, 1, 1, 2, 4},
                         {1, 3, 2, 3, 1, 1, 2, 3},
                         {1, 3, 2, 3, 2, 6, 7, 8},
                     })},
        {"funk.txt", steps({
                         {1, 3, 3, 2, 3, 1, 1, 3},
                         {0, 1, 3, 2, 3, 4, 2, 3},
                         {1, 3, 3, 2, 3, 1, 1, 3},
                         {0, 1, 2, 2, 0, 2, 4, 0},
                     })},
        {"tomfill.txt", steps({
                            {1, 3, 2, 3, 1, 3, 2, 3},
                            {6, 6, 6, 7, 7, 7, 8, 8},
                            {1, 3, 2, 3, 1, 3, 2, 3},
                            {2, 6, 2, 7, 2, 8, 1, 5},
                        })},
        {"chaos.txt", steps({
                          {1, 9, 2, 9, 1, 9, 2, 9},
                          {9, 9, 9, 9, 5, 0, 0, 0},
                      })},
    };
    return songs;
}
