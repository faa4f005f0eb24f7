// Finding a texture named the platform's way: separators, case, drives.
#include "texture_name.h"

#include <chrono>
#include <filesystem>
#include <mutex>
#include <new>
#include <system_error>
#include <unordered_map>

namespace compat::texture {
namespace fs = std::filesystem;
namespace {

bool isFile(const fs::path& path)
{
    std::error_code ignored;
    return fs::exists(path, ignored);
}

char lower(char c)
{
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

// A folder's entries by their names in lower case, the first in name order
// for each, so that the choice does not depend on the directory's order.
// The last folder read is kept while its modification time (which adding,
// removing or renaming an entry moves) stays what it was, so that many
// names looked up in one folder read it once. A listing read within
// kFreshness of that time may have missed a change made in the same tick
// of the file system's clock, and is read again.
struct Listing {
    fs::path folder;
    fs::file_time_type modified;
    bool trusted = false;
    std::unordered_map<std::string, std::string> byLowered;
};

constexpr auto kFreshness = std::chrono::milliseconds(100);

std::string lowered(std::string text)
{
    for (char& c : text)
        c = lower(c);
    return text;
}

std::mutex keptInUse;
Listing keptListing;

#ifdef _WIN32
// The system matches case itself, and under Wine each name missing from a
// folder costs a search of the whole folder: a kept listing that lacks a
// name answers for it.
constexpr bool kListingAnswersMissing = true;
#else
// Here an exact name is asked for on its own, so a file added while the
// folder's time stays is still found by it.
constexpr bool kListingAnswersMissing = false;
#endif

// The listing of folder, or null where it cannot be read; `kept` is the
// one listing kept.
const Listing* listing(Listing& kept, const fs::path& folder)
{
    std::error_code error;
    const fs::path at = folder.empty() ? fs::path(".") : folder;
    const fs::file_time_type modified = fs::last_write_time(at, error);
    if (error)
        return nullptr;
    if (kept.trusted && kept.folder == at && kept.modified == modified)
        return &kept;
    kept = {};
    fs::directory_iterator entries(at, error);
    for (; !error && entries != fs::directory_iterator(); entries.increment(error)) {
        const std::string entry = entries->path().filename().string();
        auto [found, added] = kept.byLowered.emplace(lowered(entry), entry);
        if (!added && entry < found->second)
            found->second = entry;
    }
    if (error) {
        kept = {};
        return nullptr;
    }
    kept.folder = at;
    kept.modified = modified;
    kept.trusted = fs::file_time_type::clock::now() - modified > kFreshness;
    return &kept;
}

// The entry of folder called part in some case: the exact name when it is
// there, else the listing's.
bool findIgnoringCase(const fs::path& folder, const std::string& part, fs::path& found)
{
    if (isFile(folder / part)) {
        found = folder / part;
        return true;
    }
    const std::lock_guard<std::mutex> lock(keptInUse);
    const Listing* entries = listing(keptListing, folder);
    if (!entries)
        return false;
    const auto entry = entries->byLowered.find(lowered(part));
    if (entry == entries->byLowered.end())
        return false;
    found = folder / entry->second;
    return true;
}

// Component by component from the start of the path (the root, or the
// working folder for a relative one).
bool findPathIgnoringCase(const std::string& slashed, fs::path& found)
{
    const fs::path path(slashed);
    fs::path at = path.root_path();
    for (const fs::path& component : path.relative_path()) {
        const std::string part = component.string();
        if (part.empty() || part == "." || part == "..") {
            at /= component;
            continue;
        }
        if (!findIgnoringCase(at, part, at))
            return false;
    }
    found = at;
    return true;
}

// Whether the kept listing of the folder of slashed, unchanged since it was
// read, holds no entry of its file name in any case.
bool listedAsMissing(const std::string& slashed)
{
    if (!kListingAnswersMissing)
        return false;
    const fs::path path(slashed);
    const std::string leaf = path.filename().string();
    if (leaf.empty() || leaf == "." || leaf == "..")
        return false;
    const fs::path at = path.parent_path().empty() ? fs::path(".") : path.parent_path();
    const std::lock_guard<std::mutex> lock(keptInUse);
    const Listing& kept = keptListing;
    if (!kept.trusted || kept.folder != at)
        return false;
    std::error_code error;
    const fs::file_time_type modified = fs::last_write_time(at, error);
    return !error && modified == kept.modified && kept.byLowered.find(lowered(leaf)) == kept.byLowered.end();
}

bool driveAbsolute(const std::string& name)
{
    return name.size() >= 3 && ((name[0] >= 'A' && name[0] <= 'Z') || (name[0] >= 'a' && name[0] <= 'z')) &&
           name[1] == ':' && (name[2] == '\\' || name[2] == '/');
}

bool findSlashed(const std::string& slashed, std::string& found)
{
    if (isFile(slashed)) {
        found = slashed;
        return true;
    }
    fs::path matched;
    if (!findPathIgnoringCase(slashed, matched))
        return false;
    found = matched.string();
    return true;
}

} // namespace

std::string resolveName(const std::string& name, bool* missing)
{
    if (missing)
        *missing = false;
    try {
        if (name.empty())
            return name;
        std::string slashed = name;
        for (char& c : slashed)
            if (c == '\\')
                c = '/';
        const bool drive = driveAbsolute(name);
        if (!drive && listedAsMissing(slashed)) {
            if (missing)
                *missing = true;
            return name;
        }
        if (isFile(name))
            return name;
        std::string found;
        if (drive) {
            const std::string fileName = slashed.substr(slashed.find_last_of('/') + 1);
            if (!fileName.empty() && findSlashed(fileName, found))
                return found;
        } else if (findSlashed(slashed, found)) {
            return found;
        } else if (missing) {
            *missing = listedAsMissing(slashed);
        }
    } catch (const std::bad_alloc&) {
        // Opening the name as written reports the failure.
    }
    return name;
}

} // namespace compat::texture
