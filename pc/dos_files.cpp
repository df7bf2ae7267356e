/*
 * Serves DOS file calls by handle on top of POSIX descriptors. An open looks among the named host
 * files first, then in the root, then in the read-only layers, and a raw open may at last make the
 * file in the root. Each handle owns its descriptor in the open map, and reads pass their own
 * offset to pread, so the descriptor's file position plays no part. What create records in the
 * created map is what remove later accepts.
 */
#include "pc/dos_files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <limits>

namespace pc {

namespace {

// DOS hands out the first free handle after the five standard ones.
constexpr std::int16_t firstHandle = 5;

constexpr std::int64_t longestLength = std::numeric_limits<std::int32_t>::max();

constexpr std::size_t textBlockBytes = 4096;

// Changes a to z only, whatever the locale. nameFile and the lookups must fold names the same way,
// or a stored name would not be found.
std::string upperCase(std::string text) {
    for (char& c : text)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    return text;
}

// Opened to read only if it is a regular file. O_NONBLOCK keeps a FIFO put
// there in the meantime from holding the open.
FileDescriptor openIfRegular(int folder, const std::string& entry) {
    FileDescriptor fd(::openat(folder, entry.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
    struct stat info {};
    // The opened descriptor is examined, not the name again, so the answer holds for the very file
    // that will be read.
    if (fd.fd < 0 || ::fstat(fd.fd, &info) != 0 || !S_ISREG(info.st_mode)) return {};
    return fd;
}

}  // namespace

// The member root is declared before names, so it is copied before the parameter is moved from;
// swapping the two declarations would leave it with a moved-from string.
DosFiles::DosFiles(std::string root, std::vector<std::string> readOnly) : root(root), names(std::move(root)) {
    for (std::string& folder : readOnly) readOnlyNames.emplace_back(std::move(folder));
}

// Naming the same file again, in any case, replaces its path. The path is not tried until an open.
void DosFiles::nameFile(const std::string& dosName, const std::string& path) { namedFiles[upperCase(dosName)] = path; }

// The first layer that has the name wins, whatever kind of entry it is: a directory in the root
// hides a regular file of that name in a later layer.
std::optional<ResolvedName> DosFiles::findExisting(const std::string& name) {
    if (auto found = names.resolve(name, Walk::read); found && found->exists) return found;
    for (NameResolver& layer : readOnlyNames)
        if (auto found = layer.resolve(name, Walk::read); found && found->exists) return found;
    return std::nullopt;
}

// An empty descriptor means either that the name was not given or that its host file did not open;
// openRaw tells the two apart itself.
FileDescriptor DosFiles::openNamed(const std::string& name) const {
    auto named = namedFiles.find(upperCase(name));
    return named == namedFiles.end() ? FileDescriptor{} : openIfRegular(AT_FDCWD, named->second);
}

// Made empty in the root, in the folder where the name would be; when the
// root lacks that folder and another layer has it, it is made too, spelled
// as there.
FileDescriptor DosFiles::create(const std::string& name) {
    auto place = names.resolve(name, Walk::write);
    for (std::size_t i = 0; !place && i < readOnlyNames.size(); ++i) {
        if (auto elsewhere = readOnlyNames[i].resolve(name, Walk::read))
            place = names.resolve(elsewhere->spelled, Walk::write, true);
    }
    if (!place || place->exists) return {};
    // O_EXCL: never through a link, never over a file made meanwhile.
    FileDescriptor made(::openat(place->folder, place->entry.c_str(),
                                 O_RDONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644));
    struct stat info {};
    if (made.fd >= 0 && ::fstat(made.fd, &info) == 0) {
        // A duplicate is kept because the caller's descriptor goes away when its handle is closed.
        created[{info.st_dev, info.st_ino}] = FileDescriptor(::fcntl(made.fd, F_DUPFD_CLOEXEC, 0));
        names.forget(place->folder);
        return made;
    }
    // The name appeared after it was resolved. It is opened like any existing file and not entered
    // in created, so remove will not take it for one made here.
    if (errno == EEXIST)
        if (auto found = findExisting(name)) return openIfRegular(found->folder, found->entry);
    return {};
}

// Names given to nameFile are not looked up here, only the layers.
std::optional<std::string> DosFiles::resolve(const std::string& name, bool mayBeNew) {
    if (auto found = findExisting(name)) return found->hostPath;
    if (!mayBeNew) return std::nullopt;
    auto place = names.resolve(name, Walk::write);
    if (!place || place->exists) return std::nullopt;
    return place->hostPath;
}

// The lowest free number: with 5 and 7 open it is 6. A closed number is soon given out again, so a
// caller must drop a handle once it is closed.
std::int16_t DosFiles::freeHandle() const {
    std::int16_t handle = firstHandle;
    while (open.count(handle)) ++handle;
    return handle;
}

DosFile* DosFiles::find(std::int16_t handle) {
    auto it = open.find(handle);
    return it == open.end() ? nullptr : &it->second;
}

std::int16_t DosFiles::openText(const std::string& name) {
    DosFile file;
    file.text = true;
    file.descriptor = openNamed(name);
    if (file.descriptor.fd < 0)
        if (auto found = findExisting(name)) file.descriptor = openIfRegular(found->folder, found->entry);
    if (file.descriptor.fd < 0) return -1;
    std::int16_t handle = freeHandle();
    open[handle] = std::move(file);
    return handle;
}

std::int16_t DosFiles::openRaw(const std::string& name) {
    DosFile file;
    file.descriptor = openNamed(name);
    if (file.descriptor.fd < 0) {
        if (auto found = findExisting(name)) {
            file.descriptor = openIfRegular(found->folder, found->entry);
        } else if (namedFiles.count(upperCase(name)) == 0) {
            file.descriptor = create(name);
        }
    }
    std::int16_t handle = freeHandle();
    open[handle] = std::move(file);
    return handle;
}

void DosFiles::fillBlock(DosFile& file) {
    file.block.resize(textBlockBytes);
    ssize_t got = file.descriptor.fd < 0 ? 0
                                         : ::pread(file.descriptor.fd, file.block.data(), file.block.size(),
                                                   static_cast<off_t>(file.position));
    file.block.resize(got > 0 ? static_cast<std::size_t>(got) : 0);
    file.blockStart = file.position;
    // A 5000-byte file gives blocks of 4096 and 904 bytes, the second marking the end. One of
    // exactly 4096 bytes needs another, empty read to show it. A failed read also counts as the
    // end.
    file.endSeen = file.block.size() < textBlockBytes;
}

std::int16_t DosFiles::peekTextByte(std::int16_t handle) {
    DosFile* file = find(handle);
    if (!file || !file->text) return -1;
    const std::uint64_t blockEnd = file->blockStart + file->block.size();
    // A new file has an empty block at 0, so its first peek lands here and fills it.
    if (file->position < file->blockStart || file->position >= blockEnd) {
        // The end once seen stays the end: the file reads as it was.
        if (file->endSeen && file->position == blockEnd) return -1;
        fillBlock(*file);
        if (file->block.empty()) return -1;
    }
    std::uint8_t byte = file->block[file->position - file->blockStart];
    return byte == 26 ? -1 : byte;
}

std::int16_t DosFiles::readTextByte(std::int16_t handle) {
    std::int16_t byte = peekTextByte(handle);
    // Only a delivered byte moves the position. A byte 26 is never stepped over, so every later
    // read of the handle gives -1 as well.
    if (byte >= 0) ++find(handle)->position;
    return byte;
}

void DosFiles::readRaw(std::int16_t handle, std::int32_t offset, std::uint8_t* into, std::int32_t count) {
    if (count <= 0) return;
    // Cleared first, so that an unknown handle, a negative offset or a short file leaves zeros in
    // whatever is not read.
    std::memset(into, 0, static_cast<std::size_t>(count));
    DosFile* file = find(handle);
    if (!file || offset < 0 || file->descriptor.fd < 0) return;
    // Within the 32-bit range, as the length says; what lies beyond reads
    // as the end of the file.
    const std::int64_t end = std::min<std::int64_t>(std::int64_t{offset} + count, longestLength);
    std::int64_t done = 0;
    while (offset + done < end) {
        ssize_t got = ::pread(file->descriptor.fd, into + done, static_cast<std::size_t>(end - offset - done),
                              static_cast<off_t>(offset + done));
        // pread may return less than asked, so only an end or an error stops the loop.
        if (got <= 0) break;
        done += got;
    }
}

// Asked of the host each time, so a file that grows while open reports its new length. Without a
// usable descriptor it is 0.
std::int32_t DosFiles::length(std::int16_t handle) {
    DosFile* file = find(handle);
    struct stat info {};
    if (!file || file->descriptor.fd < 0 || ::fstat(file->descriptor.fd, &info) != 0) return 0;
    return static_cast<std::int32_t>(std::min<std::int64_t>(info.st_size, longestLength));
}

void DosFiles::close(std::int16_t handle) { open.erase(handle); }

bool DosFiles::remove(const std::string& name) {
    // Only the root is searched, so a file in a read-only layer cannot be reached from here.
    auto resolved = names.resolve(name, Walk::write);
    if (!resolved || !resolved->exists) return false;
    const struct stat& info = resolved->info;
    const std::pair<dev_t, ino_t> id{info.st_dev, info.st_ino};
    if (!S_ISREG(info.st_mode) || info.st_size != 0 || !created.count(id)) return false;
    if (::unlinkat(resolved->folder, resolved->entry.c_str(), 0) != 0) return false;
    // Dropped only after the unlink succeeded: until then the held descriptor keeps the inode
    // number from being reused, and after a failure the file can still be removed later.
    created.erase(id);
    names.forget(resolved->folder);
    return true;
}

}  // namespace pc
