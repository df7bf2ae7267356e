// DOS names resolved beneath one folder. Each component is matched
// case-insensitively, as on DOS: the exact spelling wins, otherwise the
// first match in name order. A name never leads up out of the folder by
// itself: absolute names, drive letters and ".." components do not
// resolve.
//
// Two walks: one to read, which follows links of any kind wherever they
// lead, and one to make or remove, which passes through no link at all, so
// that what it makes or removes lies inside the folder by its real path.
//
// A folder's listing, needed only when the exact spelling is not there,
// is read once for each change of the folder; a folder that changes faster
// than it can be listed is listed again for a name the listing lacks, and
// otherwise no more often than keeps the listing to a tenth of the time.
#pragma once

#include <sys/stat.h>
#include <sys/types.h>

#include <cstdint>
#include <ctime>
#include <map>
#include <optional>
#include <string>
#include <utility>

namespace pc {

// A descriptor that closes itself.
struct FileDescriptor {
    FileDescriptor() = default;
    explicit FileDescriptor(int fd) : fd(fd) {}
    ~FileDescriptor();
    FileDescriptor(FileDescriptor&& other) noexcept : fd(std::exchange(other.fd, -1)) {}
    FileDescriptor& operator=(FileDescriptor&& other) noexcept;
    FileDescriptor(const FileDescriptor&) = delete;
    FileDescriptor& operator=(const FileDescriptor&) = delete;
    int release() { return std::exchange(fd, -1); }
    int fd = -1;
};

enum class Walk {
    read,   // through links, wherever they point
    write,  // through no link; a link at the end is the result
};

struct ResolvedName {
    FileDescriptor ownFolder;  // the folder below the top that holds the name, if any
    int folder = -1;           // the folder that holds it: ownFolder's or the top's descriptor
    std::string entry;         // its name there: as spelled on disk, or as asked when missing
    bool exists = false;
    // Reading: what the name leads to. Writing: the entry itself, a link
    // included.
    struct stat info {};
    std::string spelled;       // the name below the top as spelled on disk, "/" between
    std::string hostPath;      // for reports: the top folder, then `spelled`
};

struct NameResolver {
    explicit NameResolver(std::string top);

    // Nothing when the name is not a DOS relative name or passes through
    // something that is not a folder (when writing: or is a link). A
    // missing last component resolves, with `exists` false, in the folder
    // it would be in. When writing with `makeFolders`, missing folders on
    // the way are made.
    std::optional<ResolvedName> resolve(const std::string& dosName, Walk walk, bool makeFolders = false);

    // The program changed `folder`: its listing is read again next time.
    void forget(int folder);

    std::string top;
    // Folder listings read so far: for tests and benchmarks.
    std::uint64_t listingsRead = 0;

private:
    struct Listing {
        timespec modified{};
        // Read after the folder's last change had its time stamp: a later
        // change gets a later one. Otherwise a name it lacks is looked for
        // in a new listing.
        bool complete = false;
        std::int64_t readAt = 0;    // steady clock, ns
        std::int64_t readCost = 0;  // how long reading it took, ns
        std::map<std::string, std::string> names;  // lower case -> first spelling in name order
    };
    using FolderId = std::pair<dev_t, ino_t>;

    int topFolder();
    std::optional<std::string> findEntry(int folder, const std::string& component, Walk walk, struct stat& info);
    const Listing* listingOf(int folder, bool missed);

    FileDescriptor topDescriptor;
    std::map<FolderId, Listing> listings;
};

}  // namespace pc
