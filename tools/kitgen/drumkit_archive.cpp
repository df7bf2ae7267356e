/*
 * Walks a drumkit archive from its start with libarchive, opening a fresh reader for each pass.
 * drumkitXml() makes two passes, one to choose the drumkit.xml with the shortest path and one to
 * read it, and leaves that path's folder in root_. extract() looks members up below root_, so it
 * has to come after drumkitXml(). Its copies live in a temporary folder that the destructor
 * deletes: the paths it returns die with the object.
 */
#include "drumkit_archive.h"

#include "writers.h"

#include <archive.h>
#include <archive_entry.h>

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <stdexcept>
#include <vector>

namespace fs = std::filesystem;

namespace {

// These bound what comes out after decompression: 4 MiB for drumkit.xml, 256 MiB for one sound.
constexpr la_int64_t largestXml = 4 << 20;
constexpr la_int64_t largestSound = 256LL << 20;

using Reader = std::unique_ptr<archive, int (*)(archive*)>;

Reader openArchive(const fs::path& file) {
    Reader a(archive_read_new(), archive_read_free);
    archive_read_support_filter_all(a.get());
    archive_read_support_format_all(a.get());
    if (archive_read_open_filename(a.get(), file.string().c_str(), 65536) != ARCHIVE_OK)
        throw std::runtime_error(file.string() + ": not an archive that can be read (" + archive_error_string(a.get()) + ")");
    return a;
}

// Some tars list their members as "./kit/drumkit.xml". Names are compared without that prefix, so
// root_ and the layers' names match either way.
std::string cleaned(std::string name) {
    while (name.starts_with("./")) name.erase(0, 2);
    return name;
}

// Calls `each` with every regular file's name, until it returns true.
void members(archive* a, const fs::path& file, const std::function<bool(const std::string&, archive_entry*)>& each) {
    archive_entry* entry = nullptr;
    int status;
    // A warning still leaves a usable header, so the walk goes on; a status other than these two
    // and the archive's end throws.
    while ((status = archive_read_next_header(a, &entry)) == ARCHIVE_OK || status == ARCHIVE_WARN) {
        if (archive_entry_filetype(entry) != AE_IFREG) continue;
        // libarchive may give no name, and a std::string cannot be made from a null pointer.
        if (each(cleaned(archive_entry_pathname(entry) ? archive_entry_pathname(entry) : ""), entry)) return;
    }
    if (status != ARCHIVE_EOF)
        throw std::runtime_error(file.string() + ": cannot be read to its end (" + archive_error_string(a) + ")");
}

// Reads the member the archive is at, up to `most` bytes, into `sink`.
void copyData(archive* a, const fs::path& file, la_int64_t most, const std::function<void(const void*, std::size_t)>& sink) {
    la_int64_t total = 0;
    const void* block = nullptr;
    size_t size = 0;
    la_int64_t offset = 0;
    int status;
    while ((status = archive_read_data_block(a, &block, &size, &offset)) == ARCHIVE_OK) {
        total += static_cast<la_int64_t>(size);
        // Checked before the sink sees the block, so no more than `most` bytes are handed on.
        if (total > most) throw std::runtime_error(file.string() + ": a member larger than a drum kit's file could be");
        sink(block, size);
    }
    if (status != ARCHIVE_EOF) throw std::runtime_error(file.string() + ": cannot be read (" + archive_error_string(a) + ")");
}

}  // namespace

DrumkitArchive::DrumkitArchive(fs::path file) : file_(std::move(file)) {}

DrumkitArchive::~DrumkitArchive() {
    // The error_code form keeps a failed removal from throwing out of the destructor.
    std::error_code ignored;
    if (!temporary_.empty()) fs::remove_all(temporary_, ignored);
}

std::string DrumkitArchive::drumkitXml() {
    std::string best;
    {
        Reader a = openArchive(file_);
        members(a.get(), file_, [&](const std::string& name, archive_entry*) {
            const bool isXml = name == "drumkit.xml" || name.ends_with("/drumkit.xml");
            if (isXml && (best.empty() || name.size() < best.size())) best = name;
            return false;
        });
    }
    if (best.empty()) throw std::runtime_error(file_.string() + ": no drumkit.xml in it, not a Hydrogen drumkit");
    // "kit/drumkit.xml" less the 11 characters of the file name leaves "kit/"; at the archive's
    // top level nothing is left, and root_ is empty.
    root_ = best.substr(0, best.size() - std::string("drumkit.xml").size());
    std::string text;
    Reader a = openArchive(file_);
    members(a.get(), file_, [&](const std::string& name, archive_entry*) {
        if (name != best) return false;
        copyData(a.get(), file_, largestXml, [&](const void* p, std::size_t n) { text.append(static_cast<const char*>(p), n); });
        return true;
    });
    return text;
}

std::map<std::string, fs::path> DrumkitArchive::extract(const std::set<std::string>& names) {
    std::string pattern = (fs::temp_directory_path() / "kitgen-XXXXXX").string();
    // mkdtemp writes the folder's real name over the X's, hence the modifiable buffer. temporary_
    // is set before the first copy, so the destructor cleans up even after a copy that throws.
    if (!mkdtemp(pattern.data())) throw std::runtime_error("cannot make a temporary folder in " + fs::temp_directory_path().string());
    temporary_ = pattern;
    std::map<std::string, fs::path> out;
    Reader a = openArchive(file_);
    members(a.get(), file_, [&](const std::string& name, archive_entry*) {
        if (!name.starts_with(root_)) return false;
        const std::string inKit = name.substr(root_.size());
        // Of two members with the same name the first is kept.
        if (!names.count(inKit) || out.count(inKit)) return false;
        // Its ending kept, as some formats are known by it; the rest is ours.
        std::string ending;
        for (char c : fs::path(inKit).extension().string()) if (std::isalnum(static_cast<unsigned char>(c)) || c == '.') ending += c;
        // `out` grows once a copy is finished, so its size numbers the files: 0.wav, 1.flac and so
        // on.
        const fs::path to = temporary_ / (std::to_string(out.size()) + ending);
        std::unique_ptr<std::FILE, int (*)(std::FILE*)> f(std::fopen(to.string().c_str(), "wb"), std::fclose);
        if (!f) throwWriteError(to.string(), errno);
        copyData(a.get(), file_, largestSound, [&](const void* p, std::size_t n) {
            if (std::fwrite(p, 1, n, f.get()) != n) throwWriteError(to.string(), errno);
        });
        // Bytes still in stdio's buffer may fail to reach a full disk. The flush brings that out
        // here, as the result of the closing fclose is dropped.
        if (std::fflush(f.get()) != 0) throwWriteError(to.string(), errno);
        out[inKit] = to;
        // Stops the walk once the last name is found; a name the archive lacks makes it run to the
        // end.
        return out.size() == names.size();
    });
    return out;
}
