/*
 * Encodes a QImage as JPEG into a QIODevice and, for files, goes through a QSaveFile that replaces
 * the target on commit. Save opens the file and calls Write, which converts the pixels and hands
 * Compress a destination and an error manager. libjpeg calls back to set up the buffer, to empty
 * it when full and to write the rest at the end. A libjpeg error or a short write jumps back into
 * Compress, and its message leaves through the error argument.
 */
#include "browser/pages/JpegWriter.h"

#include <QIODevice>
#include <QImage>
#include <QSaveFile>

#include <csetjmp>
#include <cstdio>
#include <vector>

#include <jpeglib.h>
#include <jerror.h>

namespace {

// libjpeg's own error handler ends the process: this one jumps back instead.
struct TErrorManager {
    // Must stay the first member: libjpeg keeps just a pointer to Base, and ErrorExit casts it
    // back to the whole struct.
    jpeg_error_mgr Base;
    std::jmp_buf Jump;
    char Message[JMSG_LENGTH_MAX];
};

void ErrorExit(j_common_ptr info)
{
    auto* manager = reinterpret_cast<TErrorManager*>(info->err);
    (*info->err->format_message)(info, manager->Message);
    // libjpeg does not expect error_exit to return. The message is formatted before the jump,
    // while info is still intact.
    std::longjmp(manager->Jump, 1);
}

void NoOutput(j_common_ptr) {}

// Output through the device, in blocks of 64 KiB.
struct TDestination {
    // First member for the same reason: the callbacks cast info->dest back.
    jpeg_destination_mgr Base;
    QIODevice* Device;
    std::vector<JOCTET> Buffer;
    bool Failed;
};

void InitDestination(j_compress_ptr info)
{
    auto* destination = reinterpret_cast<TDestination*>(info->dest);
    destination->Base.next_output_byte = destination->Buffer.data();
    destination->Base.free_in_buffer = destination->Buffer.size();
}

boolean EmptyOutputBuffer(j_compress_ptr info)
{
    auto* destination = reinterpret_cast<TDestination*>(info->dest);
    // The full buffer size counts here, not free_in_buffer, which libjpeg does not keep up to date
    // when it calls this.
    const auto size = static_cast<qint64>(destination->Buffer.size());
    if (destination->Device->write(reinterpret_cast<const char*>(destination->Buffer.data()), size) != size) {
        destination->Failed = true;
        ERREXIT(info, JERR_FILE_WRITE);
    }
    InitDestination(info);
    return TRUE;
}

void TermDestination(j_compress_ptr info)
{
    auto* destination = reinterpret_cast<TDestination*>(info->dest);
    // Writes just the filled part: with 60000 of 65536 bytes still free, that is 5536 bytes.
    const auto size = static_cast<qint64>(destination->Buffer.size() - destination->Base.free_in_buffer);
    if (destination->Device->write(reinterpret_cast<const char*>(destination->Buffer.data()), size) != size) {
        destination->Failed = true;
        ERREXIT(info, JERR_FILE_WRITE);
    }
}

// The libjpeg part on plain data only, so that the jump back skips no destructor.
bool Compress(const QImage& rgb, TDestination& destination, TErrorManager& errors)
{
    jpeg_compress_struct info;
    info.err = jpeg_std_error(&errors.Base);
    errors.Base.error_exit = ErrorExit;
    errors.Base.output_message = NoOutput;
    // Returns 0 when set and nonzero after a jump, so it has to stand before the first libjpeg
    // call that can fail.
    if (setjmp(errors.Jump)) {
        jpeg_destroy_compress(&info);
        return false;
    }
    jpeg_create_compress(&info);
    info.dest = &destination.Base;
    info.image_width = static_cast<JDIMENSION>(rgb.width());
    info.image_height = static_cast<JDIMENSION>(rgb.height());
    info.input_components = 3;
    info.in_color_space = JCS_RGB;
    // Derives its settings from in_color_space, which must therefore be set before.
    jpeg_set_defaults(&info);
    jpeg_start_compress(&info, TRUE);
    while (info.next_scanline < info.image_height) {
        // QImage pads rows to 4 bytes (10 pixels fill 30 bytes, but rows lie 32 apart), so each
        // row is fetched by its number. The write call advances next_scanline and so ends the
        // loop.
        JSAMPROW row = const_cast<JSAMPROW>(rgb.constScanLine(static_cast<int>(info.next_scanline)));
        jpeg_write_scanlines(&info, &row, 1);
    }
    jpeg_finish_compress(&info);
    jpeg_destroy_compress(&info);
    return true;
}

}  // namespace

bool TJpegWriter::Write(const QImage& image, QIODevice& device, QString* error)
{
    if (image.isNull()) {
        if (error)
            *error = QStringLiteral("empty image");
        return false;
    }
    // Gives the three bytes per pixel, in R, G, B order, that Compress announces to libjpeg.
    const QImage rgb = image.convertToFormat(QImage::Format_RGB888);
    TDestination destination{};
    destination.Base.init_destination = InitDestination;
    destination.Base.empty_output_buffer = EmptyOutputBuffer;
    destination.Base.term_destination = TermDestination;
    destination.Device = &device;
    destination.Buffer.resize(64 * 1024);
    TErrorManager errors{};
    if (!Compress(rgb, destination, errors)) {
        if (error)
            *error = QString::fromLocal8Bit(errors.Message);
        return false;
    }
    return true;
}

bool TJpegWriter::Save(const QImage& image, const QString& fileName, QString* error)
{
    QSaveFile file(fileName);
    if (!file.open(QIODevice::WriteOnly)) {
        if (error)
            *error = file.errorString();
        return false;
    }
    // Leaving without commit makes QSaveFile drop the temporary file.
    if (!Write(image, file, error))
        return false;
    if (!file.commit()) {
        if (error)
            *error = file.errorString();
        return false;
    }
    return true;
}
