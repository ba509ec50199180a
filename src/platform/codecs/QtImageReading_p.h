#pragma once
// Decoding through Qt's image readers within the platform's memory bounds.

#include "System.h"

#include <QBuffer>
#include <QByteArray>
#include <QImage>
#include <QImageReader>

#include <string_view>

namespace platform::codecs {

// Room for kMaxDecodedPixels at 32 bits per pixel; Qt's default of 128 MB is lower.
inline constexpr int kAllocationLimitMegabytes = 256;

// Qt's reader for one format over bytes that outlive it; the format is never guessed from the data.
class QtImageReader {
public:
    QtImageReader(std::string_view bytes, const char* format);
    QtImageReader(const QtImageReader&) = delete;
    QtImageReader& operator=(const QtImageReader&) = delete;

    QImageReader& Reader() { return FReader; }
    // The first image; raises "Invalid <name> image" when the reader fails.
    QImage Read(std::string_view name);

private:
    QByteArray FData;
    QBuffer FBuffer;
    QImageReader FReader;
};

} // namespace platform::codecs
