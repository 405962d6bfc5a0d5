/* The floor of a headless star field: fills a W x H grey picture, as 24-bit
 * rows, and writes it as the same uncompressed 24-bit BMP file that
 * kalvir-synth writes, without a grid or stars. Whole-process time and peak
 * memory of kalvir-synth are measured against this program
 * (bench/compare-floor.py).
 *
 * Usage: floor WIDTH HEIGHT OUTPUT.bmp */
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

static void Put16(uint8_t* p, uint32_t v) {
    p[0] = (uint8_t)v;
    p[1] = (uint8_t)(v >> 8);
}

static void Put32(uint8_t* p, uint32_t v) {
    Put16(p, v);
    Put16(p + 2, v >> 16);
}

/* The 14-byte file header and the 40-byte information header of a bottom-up
 * 24-bit picture without compression. */
static void Headers(uint8_t header[54], uint32_t width, uint32_t height, uint32_t imageSize) {
    memset(header, 0, 54);
    header[0] = 'B';
    header[1] = 'M';
    Put32(header + 2, 54 + imageSize);
    Put32(header + 10, 54);
    Put32(header + 14, 40);
    Put32(header + 18, width);
    Put32(header + 22, height);
    Put16(header + 26, 1);
    Put16(header + 28, 24);
    Put32(header + 34, imageSize);
}

int main(int argc, char** argv) {
    if (argc != 4) {
        fputs("usage: floor WIDTH HEIGHT OUTPUT.bmp\n", stderr);
        return 2;
    }
    const long width = strtol(argv[1], NULL, 10);
    const long height = strtol(argv[2], NULL, 10);
    if (width < 1 || height < 1 || width > 4000 || height > 4000) {
        fputs("floor: sides from 1 to 4000\n", stderr);
        return 2;
    }
    const size_t stride = ((size_t)width * 3 + 3) / 4 * 4;
    const size_t imageSize = stride * (size_t)height;
    uint8_t* rows = malloc(imageSize);
    if (rows == NULL) {
        fputs("floor: out of memory\n", stderr);
        return 1;
    }
    /* The sky's grey level, the padding 0 as in every BMP row. */
    for (long y = 0; y < height; ++y) {
        memset(rows + stride * (size_t)y, 30, (size_t)width * 3);
        memset(rows + stride * (size_t)y + (size_t)width * 3, 0, stride - (size_t)width * 3);
    }
    uint8_t header[54];
    Headers(header, (uint32_t)width, (uint32_t)height, (uint32_t)imageSize);
    FILE* out = fopen(argv[3], "wb");
    if (out == NULL || fwrite(header, 1, 54, out) != 54 ||
        fwrite(rows, 1, imageSize, out) != imageSize || fclose(out) != 0) {
        fputs("floor: cannot write the file\n", stderr);
        return 1;
    }
    free(rows);
    return 0;
}
