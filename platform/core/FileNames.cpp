#include "FileNames.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <unistd.h>

namespace {

// Where the last path element begins.
size_t ElementStart(std::string_view path) {
    const size_t slash = path.rfind('/');
    return slash == std::string_view::npos ? 0 : slash + 1;
}

// The position of the extension's dot in the last element, or npos.
size_t ExtensionDot(std::string_view path) {
    const size_t dot = path.rfind('.');
    return dot != std::string_view::npos && dot >= ElementStart(path) ? dot
                                                                      : std::string_view::npos;
}

} // namespace

std::string ExtensionOf(std::string_view path) {
    const size_t dot = ExtensionDot(path);
    return dot == std::string_view::npos ? std::string() : std::string(path.substr(dot + 1));
}

std::optional<PictureFormat> PictureFormatOf(std::string_view path) {
    std::string extension = ExtensionOf(path);
    std::transform(extension.begin(), extension.end(), extension.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    if (extension == "bmp")
        return PictureFormat::Bmp;
    if (extension == "jpg" || extension == "jpeg")
        return PictureFormat::Jpeg;
    if (extension == "fits" || extension == "fit" || extension == "fts")
        return PictureFormat::Fits;
    return std::nullopt;
}

std::string FileNameOf(std::string_view path) {
    return std::string(path.substr(ElementStart(path)));
}

std::string WithExtension(std::string_view path, std::string_view extension) {
    return std::string(path.substr(0, ExtensionDot(path))) + std::string(extension);
}

bool RenameWithoutReplacing(const std::string& from, const std::string& to) {
    if (renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0)
        return true;
    if (errno != EINVAL && errno != ENOSYS)
        return false;
    // File systems without RENAME_NOREPLACE: link fails on an existing name,
    // so the rename still never replaces a file.
    if (link(from.c_str(), to.c_str()) != 0)
        return false;
    unlink(from.c_str());
    return true;
}
