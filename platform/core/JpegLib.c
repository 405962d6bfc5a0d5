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
    const unsigned char* data;
    size_t size;
    unsigned max_side;
    unsigned long long max_pixels;
    int max_scans;
    unsigned long long max_scan_pixels;
    kalvir_jpeg_rows rows;
    kalvir_jpeg_watch watch;
    void* context;
    struct jpeg_progress_mgr progress;
    int no_memory;
    int cancelled;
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

/* The scans the file can have: its start-of-scan markers FF DA. Byte
 * stuffing keeps FF out of coded data, so the count is never too low. Each
 * scan costs libjpeg a pass over its part of the picture, so a file of many
 * tiny scans is refused before the first, by scans times pixels. */
static unsigned long long scan_markers(const unsigned char* data, size_t size) {
    unsigned long long count = 0;
    for (size_t i = 0; i + 1 < size; ++i)
        count += data[i] == 0xFF && data[i + 1] == 0xDA;
    return count;
}

/* Every block's first scan codes its DC value in one bit at least, so a
 * multi-scan file shorter than that is cut off; refusing it spares the
 * coefficients of the whole picture that libjpeg would keep for it. */
static int too_short_for_its_scans(j_decompress_ptr cinfo, size_t size) {
    unsigned long long blocks = 0;
    for (int c = 0; c < cinfo->num_components; ++c)
        blocks += (unsigned long long)cinfo->comp_info[c].width_in_blocks *
                  cinfo->comp_info[c].height_in_blocks;
    return jpeg_has_multiple_scans(cinfo) && (unsigned long long)size * 8 < blocks;
}

static void check_size(struct decode_session* s) {
    j_decompress_ptr cinfo = &s->cinfo;
    const unsigned long long pixels =
        (unsigned long long)cinfo->output_width * cinfo->output_height;
    const unsigned long long scans = scan_markers(s->data, s->size);
    if (cinfo->output_width > s->max_side || cinfo->output_height > s->max_side ||
        pixels > s->max_pixels || scans > (unsigned long long)s->max_scans ||
        scans * pixels > s->max_scan_pixels || too_short_for_its_scans(cinfo, s->size))
        ERREXIT(cinfo, JERR_IMAGE_TOO_BIG);
}

/* libjpeg calls this for each row or band it works through, in each pass. */
static void tell_progress(j_common_ptr common) {
    struct decode_session* s = (struct decode_session*)common->client_data;
    const struct jpeg_progress_mgr* p = &s->progress;
    const double pass = p->pass_limit > 0 ? (double)p->pass_counter / (double)p->pass_limit : 0.0;
    const int passes = p->total_passes > 0 ? p->total_passes : 1;
    if (s->watch(s->context, (p->completed_passes + pass) / passes)) {
        s->cancelled = 1;
        ERREXIT(common, JERR_IMAGE_TOO_BIG);
    }
}

static void open_source(struct decode_session* s) {
    s->cinfo.err = init_errors(&s->err);
    jpeg_create_decompress(&s->cinfo);
    s->cinfo.client_data = s;
    jpeg_mem_src(&s->cinfo, s->data, (unsigned long)s->size);
    jpeg_read_header(&s->cinfo, TRUE);
}

/* Four-component pictures (CMYK, and YCCK, which libjpeg turns into CMYK)
 * have no conversion to RGB in libjpeg: they are decoded as CMYK and
 * converted here, row by row. */
static int is_cmyk(j_decompress_ptr cinfo) {
    return cinfo->jpeg_color_space == JCS_CMYK || cinfo->jpeg_color_space == JCS_YCCK;
}

/* The plain conversion without a colour profile: each of red, green and blue
 * is what its ink and the black leave of the light. Adobe's writers, known
 * by their APP14 marker, store the inks inverted (255 is no ink). */
static void cmyk_to_rgb(const JSAMPLE* cmyk, unsigned char* rgb, JDIMENSION width, int inverted) {
    for (JDIMENSION x = 0; x < width; ++x, cmyk += 4, rgb += 3) {
        const unsigned k = inverted ? cmyk[3] : 255u - cmyk[3];
        for (int i = 0; i < 3; ++i) {
            const unsigned light = inverted ? cmyk[i] : 255u - cmyk[i];
            rgb[i] = (unsigned char)((light * k + 127) / 255);
        }
    }
}

static void read_rows(j_decompress_ptr cinfo, unsigned char* out, size_t stride) {
    const int cmyk = is_cmyk(cinfo);
    JSAMPARRAY four = cmyk ? (*cinfo->mem->alloc_sarray)((j_common_ptr)cinfo, JPOOL_IMAGE,
                                                         cinfo->output_width * 4, 1)
                           : NULL;
    while (cinfo->output_scanline < cinfo->output_height) {
        unsigned char* rgb = out + (size_t)cinfo->output_scanline * stride;
        JSAMPROW row = cmyk ? four[0] : rgb;
        if (jpeg_read_scanlines(cinfo, &row, 1) != 1)
            break;
        if (cmyk)
            cmyk_to_rgb(row, rgb, cinfo->output_width, cinfo->saw_Adobe_marker);
    }
}

static void decode_steps(struct decode_session* s) {
    j_decompress_ptr cinfo = &s->cinfo;
    open_source(s);
    cinfo->out_color_space = is_cmyk(cinfo) ? JCS_CMYK : JCS_RGB;
    jpeg_calc_output_dimensions(cinfo);
    check_size(s);
    if (s->watch != NULL) {
        s->progress.progress_monitor = tell_progress;
        cinfo->progress = &s->progress;
    }
    jpeg_start_decompress(cinfo);
    size_t stride = 0;
    unsigned char* out = s->rows(s->context, cinfo->output_width, cinfo->output_height, &stride);
    if (out == NULL) {
        s->no_memory = 1;
        return;
    }
    read_rows(cinfo, out, stride);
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
        return s->cancelled ? KALVIR_JPEG_CANCELLED : s->err.pub.msg_code;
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
                       unsigned long long max_pixels, int max_scans,
                       unsigned long long max_scan_pixels, kalvir_jpeg_rows rows,
                       kalvir_jpeg_watch watch, void* context) {
    struct decode_session s = {.data = data,
                               .size = size,
                               .max_side = max_side,
                               .max_pixels = max_pixels,
                               .max_scans = max_scans,
                               .max_scan_pixels = max_scan_pixels,
                               .rows = rows,
                               .watch = watch,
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
