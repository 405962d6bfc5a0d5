/* The floor of a physical frame: one tabulated noise value per pixel, drawn
 * with xoshiro256**, written as the same 16-bit FITS file that
 * kalvir-synth --model physical writes (BITPIX 16, BZERO 32768, big-endian),
 * with no stars, no Poisson numbers and a header of the mandatory cards
 * only. kalvir-synth's whole process is measured against this program
 * (compare-physical.py).
 *
 * The table holds 4096 quantiles of the default camera's background, a
 * normal of mean 1019.1 ADU and deviation 6.42 ADU, rounded: the top 12 bits
 * of each 64-bit number pick one.
 *
 * With --replace it writes the file as kalvir-synth must: to a temporary
 * file beside the target, flushed to the disk, then renamed over it.
 *
 * Usage: frame-floor [--replace] WIDTH HEIGHT OUTPUT.fits */
#include <math.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

enum { kBlock = 2880, kTable = 4096 };

static uint64_t state[4];

static uint64_t Rotl(uint64_t x, int k) {
    return (x << k) | (x >> (64 - k));
}

static uint64_t Next(void) {
    const uint64_t result = Rotl(state[1] * 5, 7) * 9;
    const uint64_t t = state[1] << 17;
    state[2] ^= state[0];
    state[3] ^= state[1];
    state[1] ^= state[2];
    state[0] ^= state[3];
    state[2] ^= t;
    state[3] = Rotl(state[3], 45);
    return result;
}

static uint64_t SplitMix(uint64_t* x) {
    uint64_t z = (*x += 0x9E3779B97F4A7C15u);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9u;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBu;
    return z ^ (z >> 31);
}

/* The quantile q of the standard normal, by bisection on erfc. */
static double NormalQuantile(double q) {
    double low = -10, high = 10;
    for (int i = 0; i < 100; ++i) {
        const double middle = (low + high) / 2;
        if (0.5 * erfc(-middle / sqrt(2.0)) < q)
            low = middle;
        else
            high = middle;
    }
    return (low + high) / 2;
}

/* The stored 16-bit values (count - 32768, big-endian) of the table. */
static void Table(uint8_t table[kTable][2]) {
    for (int i = 0; i < kTable; ++i) {
        const double adu = floor(1019.1 + 6.42 * NormalQuantile((i + 0.5) / kTable) + 0.5);
        const uint16_t stored = (uint16_t)((uint16_t)adu ^ 0x8000u);
        table[i][0] = (uint8_t)(stored >> 8);
        table[i][1] = (uint8_t)stored;
    }
}

static void Card(char* header, int index, const char* text) {
    memcpy(header + 80 * index, text, strlen(text));
}

/* Writes the header, the rows and the padding to `out`; 0 when done. */
static int WriteFrame(FILE* out, long width, long height) {
    static uint8_t table[kTable][2];
    Table(table);
    char header[kBlock], line[81];
    memset(header, ' ', sizeof header);
    Card(header, 0, "SIMPLE  =                    T");
    Card(header, 1, "BITPIX  =                   16");
    Card(header, 2, "NAXIS   =                    2");
    snprintf(line, sizeof line, "NAXIS1  = %20ld", width);
    Card(header, 3, line);
    snprintf(line, sizeof line, "NAXIS2  = %20ld", height);
    Card(header, 4, line);
    Card(header, 5, "BZERO   =                32768");
    Card(header, 6, "BSCALE  =                    1");
    Card(header, 7, "END");
    if (fwrite(header, 1, kBlock, out) != kBlock)
        return -1;
    uint8_t* row = malloc((size_t)width * 2);
    if (row == NULL)
        return -1;
    for (long y = 0; y < height; ++y) {
        for (long x = 0; x < width; ++x)
            memcpy(row + 2 * x, table[Next() >> 52], 2);
        if (fwrite(row, 2, (size_t)width, out) != (size_t)width) {
            free(row);
            return -1;
        }
    }
    free(row);
    const size_t data = (size_t)width * (size_t)height * 2;
    static const uint8_t zeros[kBlock];
    const size_t padding = (kBlock - data % kBlock) % kBlock;
    return fwrite(zeros, 1, padding, out) == padding ? 0 : -1;
}

int main(int argc, char** argv) {
    const int replace = argc == 5 && strcmp(argv[1], "--replace") == 0;
    if (argc != 4 + replace) {
        fputs("usage: frame-floor [--replace] WIDTH HEIGHT OUTPUT.fits\n", stderr);
        return 2;
    }
    argv += replace;
    const long width = strtol(argv[1], NULL, 10);
    const long height = strtol(argv[2], NULL, 10);
    if (width < 1 || height < 1 || width > 16384 || height > 16384) {
        fputs("frame-floor: sides from 1 to 16384\n", stderr);
        return 2;
    }
    uint64_t seed = 1;
    for (int i = 0; i < 4; ++i)
        state[i] = SplitMix(&seed);
    char temporary[4096];
    if (snprintf(temporary, sizeof temporary, "%s.%ld.tmp", argv[3], (long)getpid()) >=
        (int)sizeof temporary)
        return 1;
    FILE* out = fopen(replace ? temporary : argv[3], "wb");
    int failed = out == NULL || WriteFrame(out, width, height) != 0;
    if (out != NULL) {
        failed |= fflush(out) != 0 || (replace && fsync(fileno(out)) != 0);
        failed |= fclose(out) != 0;
    }
    if (replace && !failed)
        failed = rename(temporary, argv[3]) != 0;
    if (replace && failed)
        unlink(temporary);
    if (failed) {
        fputs("frame-floor: cannot write the file\n", stderr);
        return 1;
    }
    return 0;
}
