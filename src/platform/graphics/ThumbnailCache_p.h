#pragma once
// The desktop's shared thumbnail cache: PNG entries under $XDG_CACHE_HOME/thumbnails, named by
// the MD5 of the file's URI and tagged with the file's modification time, so that every program
// of the desktop makes a file's thumbnail once. An entry is of the file's version when its URI and
// modification time match, and its file size too when it gives one as a whole number; whoever
// made it, such an entry is used and never replaced. Lookups and stores touch nothing shared but
// the files, so they may run on any thread. A folder or an entry that is not sound (not ours, not
// a real directory or file, too big, damaged) is never used; a store that cannot write fails
// quietly. Failures are not recorded: a file that cannot be shown is refused again at little
// cost, and its error must still tell why.

#include "RasterGraphics_p.h"

#include <QImage>
#include <QSize>

#include <optional>
#include <string>

namespace platform::thumbnails {

// Entries in normal/ are at most this long on their longest side, those in large/, x-large/ and
// xx-large/ two, four and eight times as long.
constexpr int kNormalExtent = 128;
constexpr int kLargeExtent = 256;
constexpr int kXLargeExtent = 512;
constexpr int kXXLargeExtent = 1024;
// No sound normal or large entry comes near this; a bigger one is not read. The larger entries
// may take four bytes a pixel of their box, with room for the keys.
constexpr long long kMaxEntryBytes = 1 << 20;

// What serves drawings of any size: the whole picture.
constexpr int kWholePicture = 1 << 30;

// The thumbnail a picture keeps, as JPEG bytes of an image of its size. Our entries carry it beside
// the pixels, so that a later drawing at that size takes it as it is, with no decode.
struct TKeptThumbnail {
    std::string jpeg;
    QSize size;
};

struct TCachedThumbnail {
    // Null when the kept thumbnail was found instead.
    QImage image;
    TKeptThumbnail kept;
    // The picture's own size; 0 x 0 when the entry does not tell it (the file's header does).
    int width = 0;
    int height = 0;
    // The largest drawing the image stands in for the picture at: its entry's box, as the cache
    // means it (a view of about 116 x 83 is drawn from a 128 entry), or any for the whole picture.
    QSize serves;
};

// "file://" and the absolute path, every byte but the unreserved characters and '/' encoded.
String FileUri(const String& absolutePath);
// The entry's file name: the URI's MD5 in lower-case hex, with ".png".
String EntryName(const String& uri);
// The size of an entry of a width x height picture: its longest side extent, never enlarged.
QSize EntrySize(int width, int height, int extent);

// The current entry of the file's version stamp that serves a drawing of minWidth x minHeight:
// one whose box holds it, or one of the whole picture; none when there is no such entry. When
// the entry carries a sound kept thumbnail of this version and of exactly keptSize, that comes
// instead of the entry's pixels, which are then not decoded.
std::optional<TCachedThumbnail> Lookup(
    const String& file, const TFileStamp& stamp, int minWidth, int minHeight, QSize keptSize = {});
// The size of decode Store needs for the file's version, a width x height picture drawn at
// minWidth x minHeight; none when its current entries already hold all Store would write, or
// what is missing could not be written.
std::optional<QSize> StoreSourceSize(
    const String& file, const TFileStamp& stamp, int width, int height, int minWidth, int minHeight);
// Stores the thumbnail of the file's version from image, a decode of the whole width x height
// picture at least StoreSourceSize: a normal entry, and the smallest larger one that holds a
// drawing of minWidth x minHeight when it needs one; entries already of this version are left as
// they are. The entries written carry kept unless its JPEG is empty. False when a missing entry
// could not be written.
bool Store(const String& file, const TFileStamp& stamp, const QImage& image, int width, int height,
    int minWidth, int minHeight, const TKeptThumbnail& kept = {});

} // namespace platform::thumbnails
