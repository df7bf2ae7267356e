// DOS files below the working directory, in layers: the working directory
// is looked in first and is where files are made; other folders (an
// installed kit) are looked in after it, in order, and never changed. A
// name uses "/" or "\" between components and is matched
// case-insensitively, component by component (name_resolver.h). No name
// leads up out of a folder by itself (absolute names, drive letters, ".."),
// but links of any kind are read wherever they point.
//
// Only regular files are opened, and only to read. A file is made only in
// the working directory, where no entry of that name exists, and never
// through a link; the folders on the way that another layer has are made
// along. The only file ever removed is an empty regular one that this
// layer itself made. A few names may stand for host files anywhere (a song
// named on the command line by its path), read only.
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
    explicit DosFiles(std::string root, std::vector<std::string> readOnly = {});
    DosFiles(const DosFiles&) = delete;
    DosFiles& operator=(const DosFiles&) = delete;

    // `dosName`, in any case, stands for the host file `path`, read only.
    void nameFile(const std::string& dosName, const std::string& path);

    // The host path of an existing file or directory, or, when `mayBeNew`,
    // of a missing last component in an existing directory of the root.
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
    NameResolver names;                        // the root's
    std::vector<NameResolver> readOnlyNames;   // the other layers', in order
    std::map<std::string, std::string> namedFiles;  // upper case DOS name -> host path
    std::map<std::int16_t, DosFile> open;

private:
    std::int16_t freeHandle() const;
    std::optional<ResolvedName> findExisting(const std::string& name);
    FileDescriptor openNamed(const std::string& name) const;
    FileDescriptor create(const std::string& name);
    DosFile* find(std::int16_t handle);
    void fillBlock(DosFile& file);

    // The files that opens here made, each held open so that its inode
    // number cannot pass to another file while it is known by it.
    std::map<std::pair<dev_t, ino_t>, FileDescriptor> created;
};

}  // namespace pc
