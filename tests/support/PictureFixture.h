// The frame fixture with small picture files to open and save.
#pragma once

#include "FrameFixture.h"
#include "platform/core/BmpWriter.h"
#include "platform/core/Dib.h"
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
