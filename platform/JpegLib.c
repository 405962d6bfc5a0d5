#include "JpegLib.h"

#include <setjmp.h>
#include <stdio.h>
#include <stdlib.h>

#include <jpeglib.h>

#include <jerror.h>

struct error_manager {
    struct jpeg_error_mgr pub;
    jmp_buf jump;
};

static void exit_by_jump(j_common_ptr cinfo) {
    struct error_manager* err = (struct error_manager*)cinfo->err;
    longjmp(err->jump, 1);
}

static void ignore_message(j_common_ptr cinfo, int level) {
    (void)cinfo;
    (void)level;
}

static struct jpeg_error_mgr* init_errors(struct error_manager* err) {
    jpeg_std_error(&err->pub);
    err->pub.error_exit = exit_by_jump;
    err->pub.emit_message = ignore_message;
    return &err->pub;
}

/* Everything libjpeg touches lives in a session in the caller's frame, never
 * in the frame that calls setjmp, so its contents are sound after the jump.
 * A session starts all zero apart from the fields its entry function sets, so
 * jpeg_destroy_* is safe even when jpeg_create_* failed. */
struct decode_session {
    struct error_manager err;
    struct jpeg_decompress_struct cinfo;
    struct jpeg_progress_mgr progress;
    const unsigned char* data;
    size_t size;
    unsigned max_side;
    unsigned long long max_pixels;
    int max_scans;
    kalvir_jpeg_rows rows;
    void* context;
    int no_memory;
};

struct encode_session {
    struct error_manager err;
    struct jpeg_compress_struct cinfo;
    const unsigned char* bgr;
    unsigned width;
    unsigned height;
    size_t stride;
    int quality;
    unsigned char* out;
    unsigned long out_size;
};

/* libjpeg calls this while it takes in a multi-scan file; a progressive file
 * of thousands of tiny scans would otherwise cost a pass over the whole
 * picture for each. */
static void limit_scans(j_common_ptr common) {
    j_decompress_ptr cinfo = (j_decompress_ptr)common;
    const struct decode_session* s = (const struct decode_session*)cinfo->client_data;
    if (cinfo->input_scan_number > s->max_scans)
        ERREXIT(cinfo, JERR_IMAGE_TOO_BIG);
}

static void open_source(struct decode_session* s) {
    s->cinfo.err = init_errors(&s->err);
    jpeg_create_decompress(&s->cinfo);
    s->cinfo.client_data = s;
    jpeg_mem_src(&s->cinfo, s->data, (unsigned long)s->size);
    jpeg_read_header(&s->cinfo, TRUE);
}

static void decode_steps(struct decode_session* s) {
    j_decompress_ptr cinfo = &s->cinfo;
    open_source(s);
    cinfo->out_color_space = JCS_RGB;
    jpeg_calc_output_dimensions(cinfo);
    if (cinfo->output_width > s->max_side || cinfo->output_height > s->max_side ||
        (unsigned long long)cinfo->output_width * cinfo->output_height > s->max_pixels)
        ERREXIT(cinfo, JERR_IMAGE_TOO_BIG);
    size_t stride = 0;
    unsigned char* out = s->rows(s->context, cinfo->output_width, cinfo->output_height, &stride);
    if (out == NULL) {
        s->no_memory = 1;
        return;
    }
    s->progress.progress_monitor = limit_scans;
    cinfo->progress = &s->progress;
    jpeg_start_decompress(cinfo);
    while (cinfo->output_scanline < cinfo->output_height) {
        JSAMPROW row = out + (size_t)cinfo->output_scanline * stride;
        if (jpeg_read_scanlines(cinfo, &row, 1) != 1)
            break;
    }
}

static void encode_steps(struct encode_session* s) {
    j_compress_ptr cinfo = &s->cinfo;
    jpeg_mem_dest(cinfo, &s->out, &s->out_size);
    cinfo->image_width = s->width;
    cinfo->image_height = s->height;
    cinfo->input_components = 3;
    cinfo->in_color_space = JCS_RGB;
    jpeg_set_defaults(cinfo);
    jpeg_set_quality(cinfo, s->quality, TRUE);
    jpeg_start_compress(cinfo, TRUE);
    JSAMPARRAY row =
        (*cinfo->mem->alloc_sarray)((j_common_ptr)cinfo, JPOOL_IMAGE, cinfo->image_width * 3, 1);
    while (cinfo->next_scanline < cinfo->image_height) {
        const unsigned char* in = s->bgr + (size_t)cinfo->next_scanline * s->stride;
        for (JDIMENSION x = 0; x < cinfo->image_width; ++x) {
            row[0][3 * x] = in[3 * x + 2];
            row[0][3 * x + 1] = in[3 * x + 1];
            row[0][3 * x + 2] = in[3 * x];
        }
        jpeg_write_scanlines(cinfo, row, 1);
    }
    jpeg_finish_compress(cinfo);
}

static int header_guarded(struct decode_session* s) {
    if (setjmp(s->err.jump))
        return s->err.pub.msg_code;
    open_source(s);
    return 0;
}

static int decode_guarded(struct decode_session* s) {
    if (setjmp(s->err.jump))
        return s->err.pub.msg_code;
    decode_steps(s);
    return s->no_memory ? KALVIR_JPEG_NO_MEMORY : 0;
}

static int encode_guarded(struct encode_session* s) {
    if (setjmp(s->err.jump))
        return s->err.pub.msg_code;
    s->cinfo.err = init_errors(&s->err);
    jpeg_create_compress(&s->cinfo);
    encode_steps(s);
    return 0;
}

int kalvir_jpeg_read_header(const unsigned char* data, size_t size, unsigned* width,
                            unsigned* height) {
    struct decode_session s = {.data = data, .size = size};
    const int result = header_guarded(&s);
    *width = result == 0 ? s.cinfo.image_width : 0;
    *height = result == 0 ? s.cinfo.image_height : 0;
    jpeg_destroy_decompress(&s.cinfo);
    return result;
}

int kalvir_jpeg_decode(const unsigned char* data, size_t size, unsigned max_side,
                       unsigned long long max_pixels, int max_scans, kalvir_jpeg_rows rows,
                       void* context) {
    struct decode_session s = {.data = data,
                               .size = size,
                               .max_side = max_side,
                               .max_pixels = max_pixels,
                               .max_scans = max_scans,
                               .rows = rows,
                               .context = context};
    const int result = decode_guarded(&s);
    jpeg_destroy_decompress(&s.cinfo);
    return result;
}

int kalvir_jpeg_encode(const unsigned char* bgr, unsigned width, unsigned height, size_t stride,
                       int quality, unsigned char** out, unsigned long* out_size) {
    struct encode_session s = {
        .bgr = bgr, .width = width, .height = height, .stride = stride, .quality = quality};
    const int result = encode_guarded(&s);
    jpeg_destroy_compress(&s.cinfo);
    if (result != 0) {
        free(s.out);
        s.out = NULL;
        s.out_size = 0;
    }
    *out = s.out;
    *out_size = s.out_size;
    return result;
}
