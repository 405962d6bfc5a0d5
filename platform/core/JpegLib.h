/* A thin C layer over libjpeg for the JPEG codec. libjpeg reports a fatal
 * error by calling error_exit, which must not return: here it longjmps back
 * to the entry function, which returns libjpeg's message number. No C++
 * frame lies between the jump and its target, and nothing is thrown through
 * libjpeg; the C++ side turns a non-zero result into an exception. Warnings
 * (corrupt data that libjpeg can decode around) are ignored. */
#ifndef KALVIR_PLATFORM_JPEGLIB_H
#define KALVIR_PLATFORM_JPEGLIB_H

#include <stddef.h>

#ifdef __cplusplus
extern "C" {
#endif

/* Results besides 0 (success) and libjpeg's message numbers (all positive). */
enum { KALVIR_JPEG_NO_MEMORY = -1, KALVIR_JPEG_CANCELLED = -2 };

/* Width and height from the header of the JPEG data. */
int kalvir_jpeg_read_header(const unsigned char* data, size_t size, unsigned* width,
                            unsigned* height);

/* Called once the output size is known; returns the first of height rows of
 * width * 3 bytes, stride bytes apart, or NULL when they cannot be had. */
typedef unsigned char* (*kalvir_jpeg_rows)(void* context, unsigned width, unsigned height,
                                           size_t* stride);

/* Told how far decoding has come, 0 to 1, many times a second while it
 * works; returns non-zero to stop it. */
typedef int (*kalvir_jpeg_watch)(void* context, double fraction);

/* Decodes to R,G,B rows at full scale with libjpeg's default settings; CMYK
 * and YCCK pictures are decoded as CMYK and converted without a colour
 * profile, their inks taken as inverted when Adobe's APP14 marker is there. A
 * picture with a side beyond max_side or more than max_pixels pixels, a
 * file of more than max_scans scans or of more scans times pixels than
 * max_scan_pixels, and a file of several scans too short to hold a bit for
 * each block, are refused with JERR_IMAGE_TOO_BIG before libjpeg starts. The
 * rows are asked for only once every scan has been taken in. With a watch
 * (NULL for none), decoding stops with KALVIR_JPEG_CANCELLED when it says so. */
int kalvir_jpeg_decode(const unsigned char* data, size_t size, unsigned max_side,
                       unsigned long long max_pixels, int max_scans,
                       unsigned long long max_scan_pixels, kalvir_jpeg_rows rows,
                       kalvir_jpeg_watch watch, void* context);

/* Encodes B,G,R rows as a baseline, sequential three-component JPEG of the
 * given quality. On success *out (to be released with free()) holds
 * *out_size bytes. */
int kalvir_jpeg_encode(const unsigned char* bgr, unsigned width, unsigned height, size_t stride,
                       int quality, unsigned char** out, unsigned long* out_size);

#ifdef __cplusplus
}
#endif

#endif
