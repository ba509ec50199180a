#pragma once
// What the platform's loaders and its checks ask of raster pictures beyond their public face.

#include "CodecImage.h"
#include "RasterGraphics_p.h"

#include <QSize>

#include <memory>

namespace platform {

// What makes a picture's thumbnail later hears of the picture: whether it is near sight, that a
// drawing of it was asked for (it is in sight), and when it no longer needs one. Told on the
// picture's thread only.
class TThumbnailMaker {
public:
    virtual ~TThumbnailMaker() = default;
    // Not near any more also means not in sight.
    virtual void NearSight(long long Ticket, bool Near) = 0;
    virtual void Drawn(long long Ticket) = 0;
    virtual void Forget(long long Ticket) = 0;
};

// A picture's claim on a thumbnail still to be made. A copy of the picture waits for none: the
// claim stays with the picture that made it and ends with it.
class TPendingThumbnail {
public:
    TPendingThumbnail() = default;
    TPendingThumbnail(std::weak_ptr<TThumbnailMaker> Maker, long long Ticket);
    TPendingThumbnail(const TPendingThumbnail&) { }
    TPendingThumbnail& operator=(const TPendingThumbnail&);
    TPendingThumbnail(TPendingThumbnail&& Other) noexcept;
    TPendingThumbnail& operator=(TPendingThumbnail&& Other) noexcept;
    ~TPendingThumbnail();

    bool Waiting() const { return FTicket != 0; }
    void NearSight(bool Near) const;
    void Drawn() const;
    // The thumbnail came: nothing is waited for any more.
    void Landed();

private:
    void Forget();
    std::weak_ptr<TThumbnailMaker> FMaker;
    long long FTicket = 0;
};

struct TCodecImageAccess {
    // What a quick look at the file's head tells: its identity and size, no thumbnail yet. Raises
    // what LoadFromFile raises for a file that is not there, whose header the decoders refuse, or
    // whose size is beyond the limits. Touches nothing shared but the memory budget, so a worker
    // may run it. Tells what making its thumbnail for Request takes, as Probe does, from the same
    // open file and head.
    static long long LoadHeader(TCodecImage& Image, const String& FileName, const TDrawRequest& Request);
    // Its thumbnail is to be made by Pending's maker; a placeholder is drawn meanwhile.
    static void SetPending(TCodecImage& Image, TPendingThumbnail Pending);
    // Takes the thumbnail Made made from the same file; Made is left empty.
    static void Land(TCodecImage& Image, TCodecImage& Made);
    // Its thumbnail could not be made: it draws a broken-picture mark, and a larger drawing
    // raises Message.
    static void LandBroken(TCodecImage& Image, const String& Message);

    // What LoadFromFile does, telling Stamp the version of the file it read once it found one
    // (Stamped then true), also when its data then fails. Touches nothing shared but the memory
    // budget and the desktop's thumbnail cache, so a worker may run it; it reserves nothing in the
    // budget, which its caller has done.
    static void LoadFile(TCodecImage& Image, const String& FileName, const TDrawRequest& Request,
        TFileStamp& Stamp, bool& Stamped);

    static int LastDecodeWidth(const TCodecImage& Image);
    // Whether a view's decode was started on a worker and has not been drawn yet.
    static bool ViewDecodeOnItsWay(const TCodecImage& Image);
    static bool ThumbnailDecodedAhead(const TCodecImage& Image);
    static QSize ThumbnailSize(const TCodecImage& Image);
    static std::size_t ThumbnailBytes(const TCodecImage& Image);
};

// The number of JPEG decodes so far in the process, and the width of the image's last decode of
// its file's data: what measurements of the decoding work count.
long JpegDecodeCount();
inline int LastDecodeWidth(const TCodecImage& Image)
{
    return TCodecImageAccess::LastDecodeWidth(Image);
}
// The decodes of kept thumbnails that drawings made themselves, and whether the image's thumbnail
// has its pixels decoded ahead, ready to draw.
long ThumbnailDrawDecodeCount();
inline bool ThumbnailDecodedAhead(const TCodecImage& Image)
{
    return TCodecImageAccess::ThumbnailDecodedAhead(Image);
}
// The kept thumbnail's size and what it takes.
inline QSize ThumbnailSize(const TCodecImage& Image)
{
    return TCodecImageAccess::ThumbnailSize(Image);
}
inline std::size_t ThumbnailBytes(const TCodecImage& Image)
{
    return TCodecImageAccess::ThumbnailBytes(Image);
}

} // namespace platform
