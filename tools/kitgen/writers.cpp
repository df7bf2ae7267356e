/*
 * Builds each file complete in memory, then puts it on disk in one go. The format functions append
 * fields in file order through the little-endian helpers and touch no disk, so their order of
 * calls is the format itself. writeFile takes the finished bytes and reports any failure through
 * throwWriteError, which picks the exception type from the errno.
 */
#include "writers.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <stdexcept>

namespace {

void put16(Bytes& b, int v) {
    b.push_back(static_cast<std::uint8_t>(v & 0xFF));
    b.push_back(static_cast<std::uint8_t>((v >> 8) & 0xFF));
}

// Low half first, so 0x12345678 is written as 78 56 34 12.
void put32(Bytes& b, std::uint32_t v) {
    put16(b, static_cast<int>(v & 0xFFFF));
    put16(b, static_cast<int>(v >> 16));
}

void putText(Bytes& b, const char* text) {
    for (const char* p = text; *p; ++p) b.push_back(static_cast<std::uint8_t>(*p));
}

// Copies the top two bits into the gap at the bottom, so that 63 becomes 255 and not 252; 32
// becomes 130. Needs v below 64.
std::uint8_t expand6(std::uint8_t v) { return static_cast<std::uint8_t>((v << 2) | (v >> 4)); }

}  // namespace

Bytes paletteFile(const Palette& palette) {
    Bytes b;
    for (const Rgb6& c : palette) {
        b.push_back(c.red);
        b.push_back(c.green);
        b.push_back(c.blue);
    }
    return b;
}

Bytes bitmapFile(const Canvas& picture, const Palette& palette) {
    const std::uint32_t rowBytes = static_cast<std::uint32_t>(picture.width);  // 320: no row padding
    const std::uint32_t imageBytes = rowBytes * static_cast<std::uint32_t>(picture.height);
    // The pixels start at 1078, after both headers and a table of 256 four-byte colours, so the
    // palette must have 256 entries.
    const std::uint32_t offset = 14 + 40 + 256 * 4;
    Bytes b;
    putText(b, "BM");
    put32(b, offset + imageBytes);
    put32(b, 0);
    put32(b, offset);
    put32(b, 40);
    put32(b, static_cast<std::uint32_t>(picture.width));
    put32(b, static_cast<std::uint32_t>(picture.height));
    put16(b, 1);
    put16(b, 8);
    put32(b, 0);  // no compression
    put32(b, imageBytes);
    put32(b, 2835);  // 72 dots an inch
    put32(b, 2835);
    put32(b, 256);
    put32(b, 256);
    // The colour table wants blue first and a zero fourth byte.
    for (const Rgb6& c : palette) {
        b.push_back(expand6(c.blue));
        b.push_back(expand6(c.green));
        b.push_back(expand6(c.red));
        b.push_back(0);
    }
    // A positive height in the header means the bottom row comes first.
    for (int y = picture.height - 1; y >= 0; --y)
        for (int x = 0; x < picture.width; ++x) b.push_back(picture.at(x, y));
    return b;
}

Bytes spriteFile(const Canvas& sprite) {
    Bytes b;
    put16(b, sprite.width);
    put16(b, sprite.height);
    // The width in bits must fit 16 bits, so a sprite can be at most 8191 pixels wide.
    put16(b, sprite.width * 8);
    put16(b, sprite.height);
    for (int y = 0; y < sprite.height; ++y)
        for (int x = 0; x < sprite.width; ++x) b.push_back(sprite.at(x, y));
    return b;
}

Bytes waveFile(const std::vector<std::uint8_t>& samples, int rate) {
    const auto n = static_cast<std::uint32_t>(samples.size());
    Bytes b;
    putText(b, "RIFF");
    // The size leaves out the first 8 bytes: 44 - 8 = 36 of header, plus the samples.
    put32(b, 36 + n);
    putText(b, "WAVE");
    putText(b, "fmt ");
    put32(b, 16);
    put16(b, 1);  // PCM
    put16(b, 1);  // mono
    put32(b, static_cast<std::uint32_t>(rate));
    put32(b, static_cast<std::uint32_t>(rate));  // one byte a sample
    put16(b, 1);
    put16(b, 8);
    putText(b, "data");
    put32(b, n);
    b.insert(b.end(), samples.begin(), samples.end());
    return b;
}

Bytes textFile(const std::vector<std::string>& lines) {
    Bytes b;
    for (const std::string& line : lines) {
        b.insert(b.end(), line.begin(), line.end());
        b.push_back('\r');
        b.push_back('\n');
    }
    return b;
}

void throwWriteError(const std::string& path, int error) {
    const std::string text = "cannot write " + path + " (" + std::strerror(error) + ")";
    if (error == ENOSPC || error == EFBIG || error == EDQUOT) throw DiskFull(text);
    throw std::runtime_error(text);
}

void writeFile(const std::string& path, const Bytes& bytes) {
    const std::size_t slash = path.rfind('/');
    // In the same directory as the target, because rename cannot move a file to another file
    // system. mkstemp fills in the X's in place.
    std::string temporary = (slash == std::string::npos ? std::string() : path.substr(0, slash + 1)) + ".kitgen-XXXXXX";
    const int fd = mkstemp(temporary.data());
    if (fd < 0) throwWriteError(path, errno);
    // mkstemp makes it private; the kit's files are as readable as any other.
    const mode_t mask = umask(0);
    umask(mask);
    int error = fchmod(fd, 0666 & ~mask) == 0 ? 0 : errno;
    // write may take only part of the bytes; the loop goes on from there, and tries again after an
    // interrupting signal.
    for (std::size_t done = 0; error == 0 && done < bytes.size();) {
        const ssize_t n = write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno != EINTR) error = errno;
        if (n > 0) done += static_cast<std::size_t>(n);
    }
    // close can be the first to report a failed write, so it comes before the rename; an earlier
    // error is kept.
    if (close(fd) != 0 && error == 0) error = errno;
    if (error == 0 && std::rename(temporary.c_str(), path.c_str()) != 0) error = errno;
    if (error != 0) {
        unlink(temporary.c_str());
        throwWriteError(path, error);
    }
}
