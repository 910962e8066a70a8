#include "core/pictures/JpegCheck.h"

#include <csetjmp>
#include <cstdio> // jpeglib.h needs FILE and size_t declared first
#include <vector>

#include <jpeglib.h>
#include <jerror.h> // after jpeglib.h, which it needs

namespace platform {

namespace {

struct CheckErrors
{
    jpeg_error_mgr manager; // first, so the decoder's pointer to it is one to this
    std::jmp_buf escape;
    bool dataMissing = false;
};

[[noreturn]] void leave(j_common_ptr info)
{
    std::longjmp(reinterpret_cast<CheckErrors *>(info->err)->escape, 1);
}

void note(j_common_ptr info, int level)
{
    // Level -1 is a warning about the data; these two say that the data ended before the
    // picture did, the rest of it filled in by the decoder.
    auto *errors = reinterpret_cast<CheckErrors *>(info->err);
    if (level == -1 && (errors->manager.msg_code == JWRN_JPEG_EOF ||
                        errors->manager.msg_code == JWRN_HIT_MARKER))
        errors->dataMissing = true;
}

void quiet(j_common_ptr) {}

} // namespace

bool jpegComplete(const QByteArray &bytes)
{
    jpeg_decompress_struct info{};
    CheckErrors errors;
    info.err = jpeg_std_error(&errors.manager);
    errors.manager.error_exit = leave;
    errors.manager.emit_message = note;
    errors.manager.output_message = quiet;
    // Nothing below that setjmp returns to owns anything but the decoder, destroyed there.
    std::vector<JSAMPLE> row;
    if (setjmp(errors.escape)) {
        jpeg_destroy_decompress(&info);
        return false;
    }
    jpeg_create_decompress(&info);
    jpeg_mem_src(&info, reinterpret_cast<const unsigned char *>(bytes.constData()),
                 static_cast<unsigned long>(bytes.size()));
    if (jpeg_read_header(&info, TRUE) != JPEG_HEADER_OK) {
        jpeg_destroy_decompress(&info);
        return false;
    }
    info.scale_num = 1;
    info.scale_denom = 8;
    info.dct_method = JDCT_IFAST;
    info.do_fancy_upsampling = FALSE;
    jpeg_start_decompress(&info);
    row.resize(size_t(info.output_width) * size_t(info.output_components));
    JSAMPROW rows[1] = {row.data()};
    while (info.output_scanline < info.output_height && !errors.dataMissing)
        jpeg_read_scanlines(&info, rows, 1);
    const bool complete = !errors.dataMissing && info.output_scanline == info.output_height;
    jpeg_abort_decompress(&info);
    jpeg_destroy_decompress(&info);
    return complete;
}

} // namespace platform
