// Loading a picture from a file, its kind chosen by the file name's
// extension, and writing a picture as BMP or as JPEG of quality 70.
#pragma once

#include "Graphic.h"

#include <memory>
#include <string>

// "bmp" gives a bitmap in the file's own format, "jpg" and "jpeg" a JPEG
// picture, "fits", "fit" and "fts" a FITS frame (letter case does not
// matter). Raises EInvalidGraphic "拡張子 .%s
// の画像形式は処理できません" for any other extension before the file is
// opened, EFOpenError when it cannot be read, EInvalidGraphic "ビットマップ
// イメージが不正です" for a bitmap the reader refuses, EJPEG for a JPEG
// header libjpeg cannot read, EInvalidGraphic "FITS イメージが不正です (...)"
// for a FITS file cfitsio cannot read or without an image.
[[nodiscard]] std::unique_ptr<TGraphic> LoadPictureFromFile(const std::string& path);

// Writes a bitmap in its own pixel format, or a JPEG picture's decoded
// pixels as 24 bits. Nothing is written for no picture.
void SavePictureAsBmp(const TGraphic* picture, const std::string& path);

// Writes a JPEG picture's own bytes unchanged, or a bitmap encoded at quality
// 70. No picture raises EConvertGraphic "nil を TJPEGImage に代入することは
// できません" before anything is created.
void SavePictureAsJpeg(const TGraphic* picture, const std::string& path);

// Writes a FITS frame's values and header cards; one read from a file gets a
// HISTORY card naming that file. Any other picture raises EConvertGraphic
// "<class> を TFitsFrame に代入することはできません" before anything is
// created.
void SavePictureAsFits(const TGraphic* picture, const std::string& path);
