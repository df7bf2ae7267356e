// DOS names resolved beneath one folder, the kit folder, and never out of
// it. Each component is matched case-insensitively, as on DOS: the exact
// spelling wins, otherwise the first match in name order. The walk opens
// one folder at a time, relative to the last, without following links;
// a symbolic link is read and followed by hand, and only while it stays
// beneath the folder: ".." past the top does not resolve, and an absolute
// target only when it begins with the folder's real path. A link's target
// is spelled exactly, as Linux reads it.
//
// A folder's listing, needed only when the exact spelling is not there,
// is kept while the folder's modification time is unchanged.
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

struct ResolvedName {
    FileDescriptor ownFolder;  // the folder below the top that holds the name, if any
    int folder = -1;           // the folder that holds it: ownFolder's or the top's descriptor
    std::string entry;         // its name there: as spelled on disk, or as asked when missing
    bool exists = false;
    bool throughLink = false;  // the last component came from a link's target
    struct stat info {};       // when it exists: the entry itself, never what a link names
    std::string hostPath;      // for reports: the top folder, then the entries walked
};

struct NameResolver {
    explicit NameResolver(std::string top);

    // Nothing when the name is not a DOS relative name, leaves the folder,
    // or passes through something that is not a folder. A missing last
    // component resolves, with `exists` false, in the folder it would be
    // in. With `followLastLink` false a link at the end is the result.
    std::optional<ResolvedName> resolve(const std::string& dosName, bool followLastLink);

    // The program changed `folder`: its listing is read again next time.
    void forget(int folder);

    std::string top;
    // Folder listings read so far: for tests and benchmarks.
    std::uint64_t listingsRead = 0;

private:
    struct Listing {
        timespec modified{};
        bool trusted = false;                      // read well after its last change
        std::map<std::string, std::string> names;  // lower case -> first spelling in name order
    };
    using FolderId = std::pair<dev_t, ino_t>;

    int topFolder();
    std::optional<std::string> findEntry(int folder, const std::string& component, bool anyCase, struct stat& info);
    const Listing* listingOf(int folder);

    FileDescriptor topDescriptor;
    std::string topRealPath;
    std::map<FolderId, Listing> listings;
};

}  // namespace pc
