#pragma once
// A small image kept for a long time, such as a thumbnail, held encoded: a 116 x 83 thumbnail
// takes some 5 KB this way against 38 KB as 32-bit pixels. An opaque image is held as a JPEG, one
// with transparent parts as a PNG, which keeps them.

#include <QImage>

#include <memory>
#include <string>
#include <string_view>

namespace platform {

// Drawings up to this many device pixels are thumbnails, kept compact; larger ones are views.
constexpr long long kMostThumbnailPixels = 256 * 256;

class TCompactImage {
public:
    TCompactImage() = default;
    explicit TCompactImage(const QImage& Image);
    // Bytes made elsewhere as the constructor above makes them, an image of Width x Height; should
    // they not decode to that, Image raises EInvalidGraphic.
    TCompactImage(std::string Encoded, int Width, int Height);

    bool IsNull() const { return !FEncoded; }
    int Width() const { return FWidth; }
    int Height() const { return FHeight; }
    std::size_t EncodedSize() const { return FEncoded ? FEncoded->size() : 0; }
    std::string_view Encoded() const { return FEncoded ? std::string_view(*FEncoded) : std::string_view(); }
    // Whether both are copies of one image.
    bool SameAs(const TCompactImage& Other) const { return FEncoded == Other.FEncoded; }
    // The pixels again, as Format_RGB32, or Format_ARGB32_Premultiplied with transparency.
    QImage Image() const;

private:
    // Shared by copies.
    std::shared_ptr<const std::string> FEncoded;
    int FWidth = 0;
    int FHeight = 0;
};

} // namespace platform
