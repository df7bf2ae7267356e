#include "kit_install.h"

#include <sys/stat.h>

#include <cstdlib>
#include <ostream>
#include <stdexcept>

#include "drums.h"
#include "kit_writer.h"

namespace fs = std::filesystem;

namespace {

fs::path temporaryIn(const fs::path& parent) {
    std::string pattern = (parent / ".kitgen-XXXXXX").string();
    if (!mkdtemp(pattern.data())) throw std::runtime_error(parent.string() + ": cannot make a temporary folder");
    // mkdtemp makes it private; once moved in, it is the kit's folder.
    const mode_t mask = umask(0);
    umask(mask);
    chmod(pattern.c_str(), 0777 & ~mask);
    return pattern;
}

bool isWave(const fs::path& relative) {
    if (relative.parent_path() != "data") return false;
    for (const DrumFile& d : drumFiles())
        if (relative.filename() == d.name) return true;
    return false;
}

// The waves moved over the old ones (a link of a wave's name is replaced,
// not followed); the rest of the kit only into a folder that was empty.
void moveInto(const fs::path& made, const fs::path& target, bool whole) {
    refuseLinkedData(target);
    fs::create_directories(target / "data");
    for (const auto& entry : fs::recursive_directory_iterator(made)) {
        if (!entry.is_regular_file()) continue;
        const fs::path relative = fs::relative(entry.path(), made);
        if (whole || isWave(relative)) fs::rename(entry.path(), target / relative);
    }
}

}  // namespace

void installKit(const fs::path& out, const std::map<std::string, Bytes>& waves, std::ostream& notes) {
    const fs::path target = fs::absolute(out).lexically_normal();
    const bool old = fs::exists(target);
    if (old && !fs::is_directory(target)) throw std::runtime_error(target.string() + ": not a folder");
    if (old) refuseLinkedData(target);
    const bool whole = !old || fs::is_empty(target);
    // Your own files over an installed kit: the rest comes from that kit.
    if (!whole && !fs::exists(target / "data" / "ketoba.bmp"))
        notes << target.string() << " holds no picture (data/ketoba.bmp): only the waves are written into it\n";
    // Beside a new kit, inside an old one: either way on its file system.
    fs::path parent = target.has_filename() ? target.parent_path() : target.parent_path().parent_path();
    if (!old) fs::create_directories(parent);
    const fs::path temporary = temporaryIn(old ? target : parent);
    try {
        writeKit(temporary, waves);
        if (old)
            moveInto(temporary, target, whole);
        else
            fs::rename(temporary, target);
    } catch (...) {
        std::error_code ignored;
        fs::remove_all(temporary, ignored);
        throw;
    }
    std::error_code ignored;
    if (old) fs::remove_all(temporary, ignored);
}

void makeBuiltInKit(const fs::path& out) {
    const fs::path target = fs::absolute(out).lexically_normal();
    if (fs::exists(fs::symlink_status(target))) {
        writeKit(target);
        return;
    }
    const fs::path parent = target.has_filename() ? target.parent_path() : target.parent_path().parent_path();
    fs::create_directories(parent);
    const fs::path temporary = temporaryIn(parent);
    try {
        writeKit(temporary);
        fs::rename(temporary, target);
    } catch (...) {
        std::error_code ignored;
        fs::remove_all(temporary, ignored);
        throw;
    }
}

void refuseSourceInKit(const fs::path& source, const fs::path& out) {
    const fs::path data = fs::weakly_canonical(fs::absolute(out) / "data");
    const fs::path from = fs::weakly_canonical(fs::absolute(source));
    auto d = data.begin(), f = from.begin();
    for (; d != data.end() && f != from.end() && *d == *f; ++d, ++f) {
    }
    if (d == data.end())
        throw std::runtime_error(source.string() + ": inside " + (out / "data").string() +
                                 ", whose waves the import replaces; copy your sounds elsewhere first");
}
