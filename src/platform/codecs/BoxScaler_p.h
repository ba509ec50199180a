#pragma once
// Source pixels box-filtered into the picture's reduced size as the decoder gives them, so that
// the full-size picture is never held. Rows may come in any order (interlaced passes); an
// output row is made as soon as every source pixel it covers has come.

#include <QImage>
#include <QSize>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

namespace platform::codecs {

// The smallest size of the picture's aspect that is at least minWidth x minHeight; the picture's
// own size when that is smaller or when both are 0.
QSize ReducedSize(QSize source, int minWidth, int minHeight);

// How the source pixels carry transparency: none (the result is opaque), as straight ARGB,
// or premultiplied.
enum class SourceAlpha { None, Straight, Premultiplied };

class BoxScaler {
public:
    // Raises EOutOfResources when the result cannot be allocated.
    BoxScaler(QSize source, QSize output, SourceAlpha alpha);

    // count pixels of source row y, at x = first, first + step, ...
    void Add(int y, const QRgb* pixels, int count, int first = 0, int step = 1);
    // Whether every source pixel has been given.
    bool Complete() const { return FRowsLeft == 0; }
    QImage Take() { return std::move(FImage); }

    // What a scaler holds at most: the result, the column map and the sums of the output rows
    // that are open while openRows source rows are being given (1 for rows top down, the
    // height for interlaced passes).
    static std::size_t PeakBytes(QSize source, QSize output, long long openRows);

private:
    void Finish(int outputRow);

    QSize FSource;
    QSize FOutput;
    SourceAlpha FAlpha;
    bool FDirect; // one source pixel to one output pixel: nothing to sum
    QImage FImage;
    std::vector<int> FColumnOf; // the output column of each source column
    std::vector<int> FColumnSpan; // source columns in each output column
    std::vector<std::int64_t> FPixelsLeft; // of each output row
    std::vector<std::unique_ptr<std::uint32_t[]>> FSums; // of each open output row, 4 per pixel
    int FRowsLeft;
};

} // namespace platform::codecs
