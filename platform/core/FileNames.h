// Picture file names: the extension that decides how a file is read or
// written, the name without its folder shown as a window's caption, and the
// save target with its extension forced. Folders are separated by "/".
#pragma once

#include <optional>
#include <string>
#include <string_view>

// The text after the last "." of the last path element; empty without one.
[[nodiscard]] std::string ExtensionOf(std::string_view path);

enum class PictureFormat { Bmp, Jpeg, Fits };

// The picture format the path's extension names, in any letter case: "bmp",
// "jpg" or "jpeg", "fits", "fit" or "fts". No value for any other extension or none.
[[nodiscard]] std::optional<PictureFormat> PictureFormatOf(std::string_view path);

// The last path element: the text after the last "/".
[[nodiscard]] std::string FileNameOf(std::string_view path);

// The path with the extension of its last element replaced by `extension`
// (".bmp"), or `extension` appended when the element has none.
[[nodiscard]] std::string WithExtension(std::string_view path, std::string_view extension);

// Renames `from` to `to` unless a file or folder of the name `to` exists; never
// replaces anything. False when nothing was renamed.
bool RenameWithoutReplacing(const std::string& from, const std::string& to);
