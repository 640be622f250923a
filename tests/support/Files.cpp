/*
 * Makes and removes a folder for a test, and turns files and folders into strings that can be
 * compared.
 */
#include "Files.h"

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <map>
#include <stdexcept>

namespace support {

TempFolder::TempFolder(std::string_view prefix)
    : TempFolder(prefix, std::filesystem::temp_directory_path()) {}

TempFolder::TempFolder(std::string_view prefix, const std::filesystem::path& parent) {
    std::string pattern = (parent / (std::string(prefix) + "-XXXXXX")).string();
    // mkdtemp writes the real name over the six X's in `pattern`, which is why the path is taken
    // from it afterwards.
    if (mkdtemp(pattern.data()) == nullptr) {
        throw std::runtime_error("cannot make a temporary folder " + pattern);
    }
    path_ = pattern;
}

TempFolder::~TempFolder() {
    // A removal that fails must not throw from a destructor, which would end the whole run.
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
}

std::string ReadFile(const std::filesystem::path& path) {
    std::ifstream file(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(file), {}};
}

std::string FolderListing(const std::filesystem::path& folder) {
    // A directory is read in no set order; the map sorts it by name.
    std::map<std::string, std::string> entries;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        std::string& what = entries[entry.path().filename().string()];
        // Links are asked about first, because is_regular_file follows them and would list a link
        // as its target.
        if (entry.is_symlink()) {
            what = "symlink to " + std::filesystem::read_symlink(entry.path()).string();
        } else if (entry.is_regular_file()) {
            what = "file: " + ReadFile(entry.path());
        } else {
            what = entry.is_fifo() ? "fifo" : "other";
        }
    }
    std::string text;
    for (const auto& [name, what] : entries) text.append(name).append(" ").append(what) += '\n';
    return text;
}

}  // namespace support
