// A fresh empty folder under the system's temporary folder for one test,
// removed with everything in it at the end, even where a test took away its
// write permission.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace support {

class TempFolder {
public:
    TempFolder();
    ~TempFolder();
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;

    [[nodiscard]] const std::filesystem::path& Path() const { return path_; }
    // The path of a name in the folder, as text.
    [[nodiscard]] std::string operator/(const std::string& name) const {
        return (path_ / name).string();
    }
    // The names of the folder's entries, sorted.
    [[nodiscard]] std::vector<std::string> Names() const;

private:
    std::filesystem::path path_;
};

} // namespace support
