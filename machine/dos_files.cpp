/*
 * Gives a DOS program its files from a directory of the host. Names are resolved component by
 * component below the root, ignoring case, and open files are kept in a map by handle. Text files
 * are loaded whole and read byte by byte from memory; raw files keep a descriptor and are read at
 * explicit offsets. Calls on an unknown handle do no harm: they give -1, zeros or nothing.
 */
#include "machine/dos_files.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstring>
#include <fstream>
#include <iterator>

namespace machine {

namespace {

// DOS hands out the first free handle after the five standard ones.
constexpr std::int16_t firstHandle = 5;

bool sameIgnoringCase(const std::string& a, const std::string& b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               // tolower is undefined for negative values, which a plain char above 127 can have,
               // hence the casts.
               return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
           });
}

// The entry of `directory` that matches `component`: the exact spelling
// if there is one, otherwise the first match in name order.
std::optional<std::string> matchEntry(const std::string& directory, const std::string& component) {
    // A path that is missing or is no directory simply has no matching entry.
    DIR* dir = opendir(directory.c_str());
    if (!dir) return std::nullopt;
    std::optional<std::string> best;
    while (dirent* entry = readdir(dir)) {
        std::string entryName = entry->d_name;
        if (entryName == "." || entryName == "..") continue;
        if (entryName == component) {
            best = entryName;
            break;
        }
        // readdir gives no fixed order, so the smallest name is kept: for song.dat, SONG.DAT wins
        // over Song.dat, as capitals sort first.
        if (sameIgnoringCase(entryName, component) && (!best || entryName < *best)) best = entryName;
    }
    closedir(dir);
    return best;
}

bool isDirectory(const std::string& path) {
    struct stat info {};
    return stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

bool isRegularFile(const std::string& path) {
    struct stat info {};
    return stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

}  // namespace

DosFiles::DosFiles(std::string root) : root(std::move(root)) {}

DosFiles::~DosFiles() {
    // A raw file that failed to open has a negative descriptor and nothing to close.
    for (auto& [handle, file] : open)
        if (file.descriptor >= 0) ::close(file.descriptor);
}

std::optional<std::string> DosFiles::resolve(const std::string& name, bool mayBeNew) const {
    if (name.empty() || name[0] == '/' || name[0] == '\\') return std::nullopt;
    if (name.size() >= 2 && name[1] == ':') return std::nullopt;
    std::vector<std::string> components;
    std::string current;
    for (char c : name) {
        if (c == '/' || c == '\\') {
            components.push_back(current);
            current.clear();
        } else {
            current += c;
        }
    }
    // No separator follows the last component, so it is added here; after a trailing separator it
    // is empty and refused below.
    components.push_back(current);

    std::string path = root;
    for (std::size_t i = 0; i < components.size(); ++i) {
        const std::string& component = components[i];
        bool last = i + 1 == components.size();
        if (component == "..") return std::nullopt;
        if (component.empty() || component == ".") {
            if (last) return std::nullopt;  // a name must end in a file name
            continue;
        }
        // Looked up even when the file may be new, so that SAVE.DAT opens an existing save.dat
        // instead of making a second file.
        if (auto entry = matchEntry(path, component)) {
            path += "/" + *entry;
            if (!last && !isDirectory(path)) return std::nullopt;
        } else if (last && mayBeNew) {
            path += "/" + component;
        } else {
            return std::nullopt;
        }
    }
    return path;
}

// The lowest gap is taken: with 5 and 7 open it gives 6. Nothing is reserved until the caller
// stores a file under the handle.
std::int16_t DosFiles::freeHandle() const {
    std::int16_t handle = firstHandle;
    while (open.count(handle)) ++handle;
    return handle;
}

DosFile* DosFiles::find(std::int16_t handle) {
    auto it = open.find(handle);
    return it == open.end() ? nullptr : &it->second;
}

// The content is a snapshot: later changes on disk are not seen through this handle.
std::int16_t DosFiles::openText(const std::string& name) {
    auto path = resolve(name, false);
    if (!path || !isRegularFile(*path)) return -1;
    std::ifstream in(*path, std::ios::binary);
    if (!in) return -1;
    DosFile file;
    file.text = true;
    file.content.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    std::int16_t handle = freeHandle();
    open[handle] = std::move(file);
    return handle;
}

// Always hands out a handle, even when nothing could be opened; such a file has length 0 and reads
// as zeros. A missing file is created, an existing one keeps its content.
std::int16_t DosFiles::openRaw(const std::string& name) {
    DosFile file;
    if (auto path = resolve(name, true); path && !isDirectory(*path)) {
        file.descriptor = ::open(path->c_str(), O_RDWR | O_CREAT, 0644);
        // A file that may not be written can still be read.
        if (file.descriptor < 0) file.descriptor = ::open(path->c_str(), O_RDONLY);
    }
    std::int16_t handle = freeHandle();
    open[handle] = std::move(file);
    return handle;
}

std::int16_t DosFiles::peekTextByte(std::int16_t handle) {
    DosFile* file = find(handle);
    if (!file || !file->text || file->position >= file->content.size()) return -1;
    // Byte 26 is Ctrl-Z, the DOS end-of-text mark. Going through uint8_t keeps bytes from 128 up
    // positive, so -1 can only mean the end.
    std::uint8_t byte = file->content[file->position];
    return byte == 26 ? -1 : byte;
}

std::int16_t DosFiles::readTextByte(std::int16_t handle) {
    std::int16_t byte = peekTextByte(handle);
    // The position stays put at the end or at the mark, so further reads keep giving -1.
    if (byte >= 0) ++find(handle)->position;
    return byte;
}

void DosFiles::readRaw(std::int16_t handle, std::int32_t offset, std::uint8_t* into, std::int32_t count) {
    if (count <= 0) return;
    // Cleared first, so whatever is not read stays zero: four bytes from offset 8 of a ten-byte
    // file give two bytes and two zeros.
    std::memset(into, 0, static_cast<std::size_t>(count));
    DosFile* file = find(handle);
    if (!file || offset < 0) return;
    if (file->text) {
        if (static_cast<std::size_t>(offset) < file->content.size()) {
            std::size_t n = std::min(file->content.size() - offset, static_cast<std::size_t>(count));
            std::memcpy(into, file->content.data() + offset, n);
        }
        return;
    }
    if (file->descriptor < 0) return;
    std::int32_t done = 0;
    while (done < count) {
        // pread may give fewer bytes than asked, so it is repeated until the count is reached, the
        // file ends or an error comes.
        ssize_t got = ::pread(file->descriptor, into + done, static_cast<std::size_t>(count - done), offset + done);
        if (got <= 0) break;
        done += static_cast<std::int32_t>(got);
    }
}

std::int32_t DosFiles::length(std::int16_t handle) {
    DosFile* file = find(handle);
    if (!file) return 0;
    // Counts all loaded bytes, those after a Ctrl-Z too, though readTextByte stops there.
    if (file->text) return static_cast<std::int32_t>(file->content.size());
    struct stat info {};
    if (file->descriptor < 0 || fstat(file->descriptor, &info) != 0) return 0;
    return static_cast<std::int32_t>(info.st_size);
}

void DosFiles::close(std::int16_t handle) {
    auto it = open.find(handle);
    if (it == open.end()) return;
    if (it->second.descriptor >= 0) ::close(it->second.descriptor);
    // From here the handle is free and the next open may get it again.
    open.erase(it);
}

bool DosFiles::remove(const std::string& name) {
    auto path = resolve(name, false);
    // Directories are refused, and a name that does not resolve counts as a failure.
    return path && isRegularFile(*path) && ::unlink(path->c_str()) == 0;
}

}  // namespace machine
