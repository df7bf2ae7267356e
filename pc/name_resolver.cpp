#include "pc/name_resolver.h"

#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <vector>

namespace pc {

namespace {

// Timestamps in whole seconds (FAT keeps even ones): a change up to this
// long after the last may leave the folder's time as it was.
constexpr std::time_t coarseSeconds = 2;

std::string lowerCase(std::string text) {
    for (char& c : text)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return text;
}

bool sameTime(const timespec& a, const timespec& b) { return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec; }

bool before(const timespec& a, const timespec& b) {
    return a.tv_sec < b.tv_sec || (a.tv_sec == b.tv_sec && a.tv_nsec < b.tv_nsec);
}

// A folder that changes all the time is listed again, for names its
// listing has, after this many times what reading the listing took.
constexpr std::int64_t relistAfterCosts = 10;

std::int64_t steadyNs() {
    timespec now{};
    ::clock_gettime(CLOCK_MONOTONIC, &now);
    return std::int64_t{now.tv_sec} * 1'000'000'000 + now.tv_nsec;
}

// The clock that file systems stamp changes with.
timespec stampClock() {
    timespec now{};
#ifdef CLOCK_REALTIME_COARSE
    ::clock_gettime(CLOCK_REALTIME_COARSE, &now);
#else
    ::clock_gettime(CLOCK_REALTIME, &now);
#endif
    return now;
}

// True when every change after `now` stamps the folder with a time other
// than `modified`.
bool laterChangesShow(const timespec& modified, const timespec& now) {
    if (modified.tv_nsec == 0) return now.tv_sec - modified.tv_sec >= coarseSeconds;
    return before(modified, now);
}

// The components of a DOS name; nothing when it is not a relative name
// that ends in a file name.
std::optional<std::vector<std::string>> componentsOf(const std::string& dosName) {
    if (dosName.empty() || dosName[0] == '/' || dosName[0] == '\\') return std::nullopt;
    if (dosName.size() >= 2 && dosName[1] == ':') return std::nullopt;
    if (dosName.find('\0') != std::string::npos) return std::nullopt;
    std::vector<std::string> components;
    std::string current;
    for (std::size_t i = 0; i <= dosName.size(); ++i) {
        if (i < dosName.size() && dosName[i] != '/' && dosName[i] != '\\') {
            current += dosName[i];
            continue;
        }
        const bool last = i == dosName.size();
        if (current == "..") return std::nullopt;
        if (current.empty() || current == ".") {
            if (last) return std::nullopt;
        } else {
            components.push_back(current);
        }
        current.clear();
    }
    return components;
}

}  // namespace

FileDescriptor::~FileDescriptor() {
    if (fd >= 0) ::close(fd);
}

FileDescriptor& FileDescriptor::operator=(FileDescriptor&& other) noexcept {
    if (this != &other) {
        if (fd >= 0) ::close(fd);
        fd = std::exchange(other.fd, -1);
    }
    return *this;
}

NameResolver::NameResolver(std::string top) : top(std::move(top)) {}

int NameResolver::topFolder() {
    if (topDescriptor.fd < 0) topDescriptor = FileDescriptor(::open(top.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    return topDescriptor.fd;
}

const NameResolver::Listing* NameResolver::listingOf(int folder, bool missed) {
    struct stat folderInfo {};
    if (::fstat(folder, &folderInfo) != 0) return nullptr;
    const FolderId id{folderInfo.st_dev, folderInfo.st_ino};
    auto known = listings.find(id);
    if (known != listings.end()) {
        const Listing& listing = known->second;
        if (sameTime(listing.modified, folderInfo.st_mtim) && (listing.complete || !missed)) return &listing;
        // Changed again before a new listing would pay for itself: the
        // names it has are checked one by one by the caller.
        if (!missed && steadyNs() - listing.readAt < relistAfterCosts * listing.readCost) return &listing;
    }

    const std::int64_t started = steadyNs();
    const timespec now = stampClock();
    int own = ::openat(folder, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (own < 0) return nullptr;
    DIR* dir = ::fdopendir(own);
    if (!dir) {
        ::close(own);
        return nullptr;
    }
    Listing listing;
    listing.modified = folderInfo.st_mtim;
    listing.complete = laterChangesShow(folderInfo.st_mtim, now);
    while (dirent* entry = ::readdir(dir)) {
        std::string name = entry->d_name;
        if (name == "." || name == "..") continue;
        auto [at, added] = listing.names.emplace(lowerCase(name), name);
        if (!added && name < at->second) at->second = name;
    }
    ::closedir(dir);
    ++listingsRead;
    listing.readAt = steadyNs();
    listing.readCost = listing.readAt - started;
    // Only the folders the program uses are ever listed; a bound keeps a
    // long run over many folders from growing without end.
    if (listings.size() >= 64) listings.clear();
    return &(listings[id] = std::move(listing));
}

std::optional<std::string> NameResolver::findEntry(int folder, const std::string& component, Walk walk,
                                                   struct stat& info) {
    const int flags = walk == Walk::read ? 0 : AT_SYMLINK_NOFOLLOW;
    if (::fstatat(folder, component.c_str(), &info, flags) == 0) return component;
    const std::string key = lowerCase(component);
    const std::uint64_t listedBefore = listingsRead;
    const Listing* listing = listingOf(folder, false);
    for (int round = 0; listing; ++round) {
        auto match = listing->names.find(key);
        if (match != listing->names.end() && ::fstatat(folder, match->second.c_str(), &info, flags) == 0)
            return match->second;
        // A listing that may miss a change is read again, unless it was
        // read for this very look-up.
        if (round > 0 || listingsRead != listedBefore) break;
        listing = listingOf(folder, true);
    }
    return std::nullopt;
}

void NameResolver::forget(int folder) {
    struct stat info {};
    if (::fstat(folder, &info) == 0) listings.erase(FolderId{info.st_dev, info.st_ino});
}

std::optional<ResolvedName> NameResolver::resolve(const std::string& dosName, Walk walk, bool makeFolders) {
    const auto components = componentsOf(dosName);
    if (!components) return std::nullopt;
    const int topFd = topFolder();
    if (topFd < 0) return std::nullopt;
    FileDescriptor below;  // the folder walked into last, below the top
    std::string spelled;
    for (std::size_t i = 0; i < components->size(); ++i) {
        const std::string& component = (*components)[i];
        const int here = below.fd >= 0 ? below.fd : topFd;
        ResolvedName result;
        auto entry = findEntry(here, component, walk, result.info);
        if (i + 1 == components->size()) {
            result.exists = entry.has_value();
            result.entry = entry ? *entry : component;
            result.spelled = spelled + result.entry;
            result.hostPath = top + "/" + result.spelled;
            result.ownFolder = std::move(below);
            result.folder = result.ownFolder.fd >= 0 ? result.ownFolder.fd : topFd;
            return result;
        }
        if (!entry && walk == Walk::write && makeFolders) {
            if (::mkdirat(here, component.c_str(), 0755) != 0 && errno != EEXIST) return std::nullopt;
            forget(here);
            if (::fstatat(here, component.c_str(), &result.info, AT_SYMLINK_NOFOLLOW) != 0) return std::nullopt;
            entry = component;
        }
        // Writing, a link is no folder: its lstat says link.
        if (!entry || !S_ISDIR(result.info.st_mode)) return std::nullopt;
        const int flags = O_RDONLY | O_DIRECTORY | O_CLOEXEC | (walk == Walk::write ? O_NOFOLLOW : 0);
        FileDescriptor next(::openat(here, entry->c_str(), flags));
        if (next.fd < 0) return std::nullopt;
        below = std::move(next);
        spelled += *entry + "/";
    }
    return std::nullopt;
}

}  // namespace pc
