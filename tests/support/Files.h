// Files for the tests, the fuzzers and the bench: a temporary folder of
// their own, removed with what is in it however the run ends, and a whole
// file read into a string.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

namespace support {

class TempFolder {
public:
    // A new folder in the system's temporary folder, named `prefix`-XXXXXX
    // (six letters or digits).
    explicit TempFolder(std::string_view prefix = "sqx-test");
    // The same in `parent`: for a folder another account must reach, where
    // the system's temporary folder (TMPDIR) may be the test user's own.
    TempFolder(std::string_view prefix, const std::filesystem::path& parent);
    ~TempFolder();
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;

    const std::filesystem::path& Path() const { return path_; }
    // The path of `name` inside the folder.
    std::string File(std::string_view name) const { return (path_ / name).string(); }

private:
    std::filesystem::path path_;
};

// The file's bytes as they are, or "" when it cannot be read.
std::string ReadFile(const std::filesystem::path& path);

// What is in a folder, one entry a line in name order: each name with its
// kind and its contents or target, to see that a run left it as it was.
std::string FolderListing(const std::filesystem::path& folder);

}  // namespace support
