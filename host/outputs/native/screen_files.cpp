#include "host/outputs/screen_files.h"

#include <fcntl.h>
#include <png.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <vector>

#include "host/outputs/output_writer.h"

namespace fs = std::filesystem;

namespace host {

namespace {

struct File {
    std::FILE* handle;
    ~File() {
        if (handle) std::fclose(handle);
    }
};

// libpng's own handlers print to standard error; the run's report says it
// once, in its own words.
void pngError(png_structp png, png_const_charp) { png_longjmp(png, 1); }
void pngWarning(png_structp, png_const_charp) {}

using Fill = std::function<bool(std::FILE*, std::string&)>;

// How long a write to a full pipe waits before it looks whether the run
// was asked to end.
constexpr int pipeLookMs = 50;

// The whole file in memory first: a picture or a dump is small, and then
// no half-made file waits on a disk or a reader.
bool render(const Fill& fill, std::string& bytes, std::string& problem) {
    char* data = nullptr;
    std::size_t size = 0;
    File memory{open_memstream(&data, &size)};
    bool good = memory.handle && fill(memory.handle, problem);
    if (memory.handle) good = std::fclose(memory.handle) == 0 && good;
    memory.handle = nullptr;
    if (good) bytes.assign(data, size);
    std::free(data);
    return good;
}

// All of `bytes`; a pipe that nobody empties fails once the run is asked
// to end, instead of holding it.
bool writeAll(int descriptor, const std::string& bytes, std::string& problem) {
    for (std::size_t done = 0; done < bytes.size();) {
        const ssize_t n = ::write(descriptor, bytes.data() + done, bytes.size() - done);
        if (n > 0) {
            done += static_cast<std::size_t>(n);
        } else if (n < 0 && errno == EAGAIN && !outputWaitsStopped()) {
            pollfd ready{descriptor, POLLOUT, 0};
            (void)poll(&ready, 1, pipeLookMs);
        } else if (n < 0 && errno == EAGAIN) {
            problem = "nothing read it when the run was asked to end";
            return false;
        } else if (n == 0 || errno != EINTR) {
            problem = n == 0 ? "nothing could be written" : std::strerror(errno);
            return false;
        }
    }
    return true;
}

// A device or a pipe is written as it is; a FIFO that nothing reads is an
// error at once.
bool writeStraight(const std::string& path, const std::string& bytes, std::string& problem) {
    const int descriptor = ::open(path.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (descriptor < 0) {
        problem = path + ": " + (errno == ENXIO ? "nothing reads that FIFO" : std::strerror(errno));
        return false;
    }
    std::string trouble;
    bool good = writeAll(descriptor, bytes, trouble);
    if (::close(descriptor) != 0 && good) {
        trouble = std::strerror(errno);
        good = false;
    }
    if (!good) problem = path + ": " + trouble;
    return good;
}

// A name that was free is never taken over from whoever made it since.
bool putInPlace(const fs::path& partial, const fs::path& path, bool existed) {
    if (existed) return std::rename(partial.c_str(), path.c_str()) == 0;
    if (renameat2(AT_FDCWD, partial.c_str(), AT_FDCWD, path.c_str(), RENAME_NOREPLACE) == 0) return true;
    if (errno != EINVAL) return false;
    // A file system without that: a hard link fails on a name that is taken.
    if (link(partial.c_str(), path.c_str()) != 0) return false;
    (void)unlink(partial.c_str());
    return true;
}

// A file is written whole beside itself and then takes the old one's
// place, so that a write that fails (a full disk, a size limit) leaves the
// old file as it was. A name that is a link keeps its link: the file it
// points to is the one replaced.
bool writeWholeFile(const std::string& name, const Fill& fill, std::string& problem) {
    std::string bytes;
    if (!render(fill, bytes, problem)) return false;
    struct stat status {};
    const bool existed = stat(name.c_str(), &status) == 0;
    if (existed && !S_ISREG(status.st_mode)) return writeStraight(name, bytes, problem);
    std::error_code error;
    const fs::path path = existed ? fs::canonical(name, error) : fs::path(name);
    if (error) {
        problem = name + ": " + error.message();
        return false;
    }
    const fs::path partial = path.parent_path() / ("." + path.filename().string() + ".part-" + std::to_string(getpid()));
    const int descriptor = ::open(partial.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
    if (descriptor < 0) {
        problem = name + ": " + std::strerror(errno);
        return false;
    }
    if (existed) (void)fchmod(descriptor, status.st_mode & 07777);
    std::string trouble;
    bool good = writeAll(descriptor, bytes, trouble);
    if (::close(descriptor) != 0 && good) {
        trouble = std::strerror(errno);
        good = false;
    }
    if (good && !putInPlace(partial, path, existed)) {
        trouble = errno == EEXIST ? "the name was taken meanwhile, and is left as it is" : std::strerror(errno);
        good = false;
    }
    if (!good) {
        problem = name + ": " + trouble;
        (void)unlink(partial.c_str());
    }
    return good;
}

bool fillPng(std::FILE* handle, const std::string& path, const pc::Screen& screen, std::string& problem) {
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, pngError, pngWarning);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    if (!info) {
        png_destroy_write_struct(&png, nullptr);
        problem = path + ": cannot start the PNG writer";
        return false;
    }
    std::vector<png_color> palette(256);
    for (int i = 0; i < 256; ++i)
        palette[i] = {screen.rgb[i * 3], screen.rgb[i * 3 + 1], screen.rgb[i * 3 + 2]};
    std::vector<png_bytep> rows(screen.height);
    for (int y = 0; y < screen.height; ++y)
        rows[y] = const_cast<png_bytep>(screen.indices.data() + static_cast<std::size_t>(y) * screen.width);
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        problem = path + ": writing the PNG failed" + (errno ? std::string(" (") + std::strerror(errno) + ")" : "");
        return false;
    }
    errno = 0;
    png_init_io(png, handle);
    png_set_IHDR(png, info, screen.width, screen.height, 8, PNG_COLOR_TYPE_PALETTE, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_set_PLTE(png, info, palette.data(), 256);
    // Fixed settings, so that one screen always gives the same bytes.
    png_set_compression_level(png, 6);
    png_set_filter(png, 0, PNG_FILTER_NONE);
    png_set_rows(png, info, rows.data());
    png_write_png(png, info, PNG_TRANSFORM_IDENTITY, nullptr);
    png_destroy_write_struct(&png, &info);
    if (std::fflush(handle) != 0) {
        problem = path + ": " + std::strerror(errno);
        return false;
    }
    return true;
}

}  // namespace

bool writeScreenshot(const std::string& path, const pc::Screen& screen, std::string& problem) {
    return writeWholeFile(
        path, [&](std::FILE* handle, std::string& trouble) { return fillPng(handle, path, screen, trouble); }, problem);
}

bool writeBytes(const std::string& path, const std::vector<std::uint8_t>& bytes, std::string& problem) {
    return writeWholeFile(
        path,
        [&](std::FILE* handle, std::string& trouble) {
            if (std::fwrite(bytes.data(), 1, bytes.size(), handle) == bytes.size() && std::fflush(handle) == 0)
                return true;
            trouble = path + ": " + std::strerror(errno);
            return false;
        },
        problem);
}

}  // namespace host
