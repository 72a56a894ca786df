#pragma once

// JPEG files written with libjpeg's compressor and its default settings.

#include <QString>

class QIODevice;
class QImage;

class TJpegWriter {
public:
    // Encodes the image; false (with the reason in error) when libjpeg reports
    // an error, which never ends the program.
    static bool Write(const QImage& image, QIODevice& device, QString* error = nullptr);
    // Writes the file through a temporary one: an old file stays whole on failure.
    static bool Save(const QImage& image, const QString& fileName, QString* error = nullptr);
};
