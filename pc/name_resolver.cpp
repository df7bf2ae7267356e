#include "pc/name_resolver.h"

#include <dirent.h>
#include <fcntl.h>
#include <limits.h>
#include <unistd.h>

#include <cstdlib>
#include <deque>
#include <vector>

namespace pc {

namespace {

// As many links as Linux follows in one name.
constexpr int mostLinks = 40;

// Timestamps are coarse on most file systems (2 s on FAT): a listing read
// this soon after the folder's last change may miss an entry made in the
// same moment, so it is read again next time.
constexpr std::time_t settledSeconds = 2;

std::string lowerCase(std::string text) {
    for (char& c : text)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return text;
}

bool sameTime(const timespec& a, const timespec& b) { return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec; }

struct Component {
    std::string name;
    bool dos;  // from the DOS name (any case), or from a link's target (exact)
};

// A link target's components in order; "" and "." say nothing.
std::vector<Component> targetComponents(const std::string& target) {
    std::vector<Component> components;
    std::size_t start = 0;
    while (start <= target.size()) {
        std::size_t end = target.find('/', start);
        if (end == std::string::npos) end = target.size();
        std::string part = target.substr(start, end - start);
        if (!part.empty() && part != ".") components.push_back({part, false});
        start = end + 1;
    }
    return components;
}

std::optional<std::string> linkTarget(int folder, const std::string& entry) {
    std::string target(PATH_MAX, '\0');
    ssize_t got = ::readlinkat(folder, entry.c_str(), target.data(), target.size());
    if (got <= 0 || static_cast<std::size_t>(got) >= target.size()) return std::nullopt;
    target.resize(static_cast<std::size_t>(got));
    return target;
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
    if (topDescriptor.fd < 0) {
        topDescriptor = FileDescriptor(::open(top.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
        if (topDescriptor.fd >= 0) {
            char* real = ::realpath(top.c_str(), nullptr);
            topRealPath = real ? real : "";
            std::free(real);
        }
    }
    return topDescriptor.fd;
}

const NameResolver::Listing* NameResolver::listingOf(int folder) {
    struct stat folderInfo {};
    if (::fstat(folder, &folderInfo) != 0) return nullptr;
    const FolderId id{folderInfo.st_dev, folderInfo.st_ino};
    auto known = listings.find(id);
    if (known != listings.end() && known->second.trusted && sameTime(known->second.modified, folderInfo.st_mtim))
        return &known->second;

    timespec now{};
    ::clock_gettime(CLOCK_REALTIME, &now);
    int own = ::openat(folder, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (own < 0) return nullptr;
    DIR* dir = ::fdopendir(own);
    if (!dir) {
        ::close(own);
        return nullptr;
    }
    Listing listing;
    listing.modified = folderInfo.st_mtim;
    listing.trusted = now.tv_sec - folderInfo.st_mtim.tv_sec >= settledSeconds;
    while (dirent* entry = ::readdir(dir)) {
        std::string name = entry->d_name;
        if (name == "." || name == "..") continue;
        auto [at, added] = listing.names.emplace(lowerCase(name), name);
        if (!added && name < at->second) at->second = name;
    }
    ::closedir(dir);
    ++listingsRead;
    // Only the folders the program uses are ever listed; a bound keeps a
    // long run over many folders from growing without end.
    if (listings.size() >= 64) listings.clear();
    return &(listings[id] = std::move(listing));
}

std::optional<std::string> NameResolver::findEntry(int folder, const std::string& component, bool anyCase,
                                                   struct stat& info) {
    if (::fstatat(folder, component.c_str(), &info, AT_SYMLINK_NOFOLLOW) == 0) return component;
    if (!anyCase) return std::nullopt;
    const Listing* listing = listingOf(folder);
    if (!listing) return std::nullopt;
    auto match = listing->names.find(lowerCase(component));
    if (match == listing->names.end()) return std::nullopt;
    if (::fstatat(folder, match->second.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0) return std::nullopt;
    return match->second;
}

void NameResolver::forget(int folder) {
    struct stat info {};
    if (::fstat(folder, &info) == 0) listings.erase(FolderId{info.st_dev, info.st_ino});
}

std::optional<ResolvedName> NameResolver::resolve(const std::string& dosName, bool followLastLink) {
    if (dosName.empty() || dosName[0] == '/' || dosName[0] == '\\') return std::nullopt;
    if (dosName.size() >= 2 && dosName[1] == ':') return std::nullopt;
    if (dosName.find('\0') != std::string::npos) return std::nullopt;

    std::deque<Component> todo;
    std::string current;
    for (std::size_t i = 0; i <= dosName.size(); ++i) {
        if (i < dosName.size() && dosName[i] != '/' && dosName[i] != '\\') {
            current += dosName[i];
            continue;
        }
        const bool last = i == dosName.size();
        if (current == "..") return std::nullopt;
        if (current.empty() || current == ".") {
            if (last) return std::nullopt;  // a name must end in a file name
        } else {
            todo.push_back({current, true});
        }
        current.clear();
    }

    const int topFd = topFolder();
    if (topFd < 0) return std::nullopt;
    std::vector<FileDescriptor> below;  // the folders walked into, below the top
    std::vector<std::string> walked;
    auto here = [&] { return below.empty() ? topFd : below.back().fd; };
    auto pathOf = [&](const std::string& entry) {
        std::string path = top;
        for (const std::string& name : walked) path += "/" + name;
        return path + "/" + entry;
    };
    int links = 0;
    bool throughLink = false;

    while (!todo.empty()) {
        const Component component = todo.front();
        todo.pop_front();
        const bool last = todo.empty();
        if (component.name == "..") {  // only a link's target gets here
            if (below.empty()) return std::nullopt;
            below.pop_back();
            walked.pop_back();
            if (last) return std::nullopt;  // a folder, not a file
            continue;
        }

        ResolvedName result;
        auto entry = findEntry(here(), component.name, component.dos, result.info);
        if (!entry) {
            if (!last) return std::nullopt;
            result.entry = component.name;
        } else if (S_ISLNK(result.info.st_mode) && (!last || followLastLink)) {
            if (++links > mostLinks) return std::nullopt;
            auto target = linkTarget(here(), *entry);
            if (!target) return std::nullopt;
            std::string rest = *target;
            if (rest[0] == '/') {
                // An absolute target is followed only into the folder itself.
                if (topRealPath.empty() || rest.compare(0, topRealPath.size(), topRealPath) != 0 ||
                    (rest.size() > topRealPath.size() && rest[topRealPath.size()] != '/'))
                    return std::nullopt;
                rest = rest.substr(topRealPath.size());
                below.clear();
                walked.clear();
            }
            std::vector<Component> components = targetComponents(rest);
            if (last && components.empty()) return std::nullopt;  // a folder, not a file
            todo.insert(todo.begin(), components.begin(), components.end());
            throughLink = throughLink || last;
            continue;
        } else if (!last) {
            if (!S_ISDIR(result.info.st_mode)) return std::nullopt;
            int next = ::openat(here(), entry->c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
            if (next < 0) return std::nullopt;
            below.emplace_back(next);
            walked.push_back(*entry);
            continue;
        } else {
            result.entry = *entry;
            result.exists = true;
        }
        result.throughLink = throughLink;
        result.hostPath = pathOf(result.entry);
        if (!below.empty()) result.ownFolder = std::move(below.back());
        result.folder = result.ownFolder.fd >= 0 ? result.ownFolder.fd : topFd;
        return result;
    }
    return std::nullopt;
}

}  // namespace pc
