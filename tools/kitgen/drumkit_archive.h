// A .h2drumkit file (a tar archive, compressed or not), read with
// libarchive: its drumkit.xml, and the members a kit needs copied out to a
// private temporary folder under names of kitgen's own, so that nothing in
// the archive decides where a file lands.
#pragma once

#include <filesystem>
#include <map>
#include <set>
#include <string>

struct DrumkitArchive {
    explicit DrumkitArchive(std::filesystem::path file);
    ~DrumkitArchive();
    DrumkitArchive(const DrumkitArchive&) = delete;
    DrumkitArchive& operator=(const DrumkitArchive&) = delete;

    // The text of the shallowest drumkit.xml. Throws when there is none.
    std::string drumkitXml();
    // The files named (relative to drumkit.xml's folder), copied out; a name
    // the archive lacks is missing from the result.
    std::map<std::string, std::filesystem::path> extract(const std::set<std::string>& names);

private:
    std::filesystem::path file_;
    std::string root_;  // the folder of drumkit.xml inside the archive, with its slash
    std::filesystem::path temporary_;
};
