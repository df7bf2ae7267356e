// DOS files below one working directory, the kit folder. A name uses "/"
// or "\" between components and is matched case-insensitively, component
// by component (name_resolver.h). No name leads out of the folder:
// absolute names, drive letters, ".." components and links that point
// elsewhere do not resolve.
//
// Only regular files are opened. A file is created only where no entry of
// that name exists, never through a link; the only file ever removed is an
// empty regular one that this layer itself created.
//
// Lengths: DOS hands the program a 32-bit signed length, so a file longer
// than 2^31 - 1 bytes reports 2^31 - 1; its bytes within that range read as
// they are.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "pc/name_resolver.h"

namespace pc {

struct DosFile {
    bool text = false;
    FileDescriptor descriptor;  // none: reads as an empty file
    // Text files are read as they are consumed, a block at a time, so that
    // an open costs the same whatever the file's length.
    std::vector<std::uint8_t> block;
    std::uint64_t blockStart = 0;
    std::uint64_t position = 0;
    bool endSeen = false;  // the block ends where the file ended when it was read
};

struct DosFiles {
    explicit DosFiles(std::string root);
    DosFiles(const DosFiles&) = delete;
    DosFiles& operator=(const DosFiles&) = delete;

    // The host path of an existing file or directory, or, when `mayBeNew`,
    // of a missing last component in an existing directory.
    std::optional<std::string> resolve(const std::string& name, bool mayBeNew);

    // -1 when the file does not exist or is not a regular file.
    std::int16_t openText(const std::string& name);
    // Creates a missing file, empty; if it cannot, or the name is not a
    // regular file, the handle reads as an empty file.
    std::int16_t openRaw(const std::string& name);
    // The next byte, or -1 at the end or at a byte 26.
    std::int16_t readTextByte(std::int16_t handle);
    std::int16_t peekTextByte(std::int16_t handle);
    // Bytes beyond the end read as 0.
    void readRaw(std::int16_t handle, std::int32_t offset, std::uint8_t* into, std::int32_t count);
    std::int32_t length(std::int16_t handle);
    void close(std::int16_t handle);
    // True when the name was an empty regular file that an open here made.
    bool remove(const std::string& name);

    bool isOpen(std::int16_t handle) const { return open.count(handle) != 0; }

    std::string root;
    NameResolver names;
    std::map<std::int16_t, DosFile> open;

private:
    std::int16_t freeHandle() const;
    DosFile* find(std::int16_t handle);
    void fillBlock(DosFile& file);

    // The files that opens here made, each held open so that its inode
    // number cannot pass to another file while it is known by it.
    std::map<std::pair<dev_t, ino_t>, FileDescriptor> created;
};

}  // namespace pc
