// The frame fixture with small picture files to open and save.
#pragma once

#include "FrameFixture.h"
#include "platform/core/BmpWriter.h"
#include "platform/core/Dib.h"
#include "platform/core/FitsImage.h"
#include "platform/core/JpegCodec.h"

#include <sys/stat.h>

class PictureFixture : public FrameFixture {
protected:
    // A 24-bit picture whose pixels tell their position apart.
    static Dib Pattern(int width, int height) {
        Dib picture(width, height, 24);
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x) {
                uint8_t* p = picture.Row(y) + 3 * x;
                p[0] = static_cast<uint8_t>(x * 7);
                p[1] = static_cast<uint8_t>(y * 11);
                p[2] = static_cast<uint8_t>(x + y);
            }
        return picture;
    }
    // A FITS card "KEY     =                value".
    static std::string FitsCard(std::string key, const std::string& value) {
        key.resize(8, ' ');
        return key + "= " + std::string(20 - std::min<size_t>(20, value.size()), ' ') + value;
    }
    // A FITS frame of 16 bits (with BZERO 32768) or floats whose pixel x, y
    // (from 0 at the bottom left) holds 10 y + x, a quarter more as floats.
    static FitsImage FitsFrame(int bitpix, int width, int height,
                               std::vector<std::string> cards = {}) {
        FitsImage image;
        image.width = width;
        image.height = height;
        image.bitpix = bitpix;
        std::vector<int16_t> counts;
        std::vector<float> floats;
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x) {
                counts.push_back(static_cast<int16_t>(10 * y + x - 32768));
                floats.push_back(static_cast<float>(10 * y + x) + 0.25f);
            }
        if (bitpix == 16) {
            image.bzero = 32768;
            cards.insert(cards.begin(), FitsCard("BZERO", "32768"));
            image.stored = counts;
        } else {
            image.stored = floats;
        }
        image.cards = cards;
        return image;
    }
    static std::string Bytes(const std::vector<uint8_t>& bytes) {
        return {bytes.begin(), bytes.end()};
    }
    std::string Path(const char* name) const { return (folder.path() + "/" + name).toStdString(); }
    void Choose(const char* name, int filterIndex = 1) {
        prompts->files.push_back(FileChoice{QString::fromStdString(Path(name)), filterIndex});
    }
    TChild* Opened(const char* name, bool speedBar = true) {
        Choose(name);
        speedBar ? frame->OpenButtonClick() : frame->Open1Click();
        return frame->ActiveChild();
    }
};
