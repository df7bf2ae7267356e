// DOS files below one working directory. A name uses "/" or "\" between
// components and is matched case-insensitively, component by component,
// against the real directory. No name may leave the working directory:
// absolute names, drive letters and ".." components do not resolve.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace machine {

struct DosFile {
    bool text = false;
    std::vector<std::uint8_t> content;  // a text file, read whole at the open
    std::size_t position = 0;
    int descriptor = -1;                // a raw file; -1 reads as empty
};

struct DosFiles {
    explicit DosFiles(std::string root);
    ~DosFiles();
    DosFiles(const DosFiles&) = delete;
    DosFiles& operator=(const DosFiles&) = delete;

    // The host path of an existing file or directory, or, when
    // `mayBeNew`, of a missing last component in an existing directory.
    std::optional<std::string> resolve(const std::string& name, bool mayBeNew) const;

    // -1 when the file does not exist.
    std::int16_t openText(const std::string& name);
    // Creates a missing file, empty; if it cannot, the handle reads as an
    // empty file.
    std::int16_t openRaw(const std::string& name);
    // The next byte, or -1 at the end or at a byte 26.
    std::int16_t readTextByte(std::int16_t handle);
    std::int16_t peekTextByte(std::int16_t handle);
    // Bytes beyond the end read as 0.
    void readRaw(std::int16_t handle, std::int32_t offset, std::uint8_t* into, std::int32_t count);
    std::int32_t length(std::int16_t handle);
    void close(std::int16_t handle);
    bool remove(const std::string& name);

    bool isOpen(std::int16_t handle) const { return open.count(handle) != 0; }

    std::string root;
    std::map<std::int16_t, DosFile> open;

private:
    std::int16_t freeHandle() const;
    DosFile* find(std::int16_t handle);
};

}  // namespace machine
