#pragma once
// The kept thumbnail inside our own cache entries: a private chunk of the PNG that other programs
// pass over, and editors drop when they change the picture. It names the file's version and the
// picture's size itself, so that it is used only for the version it was made of.

#include "ThumbnailCache_p.h"

#include <string_view>

namespace platform::thumbnails {

// A file's version as entries name it.
struct TVersion {
    String uri;
    long long mtime;
    long long size;
};

struct TKeptEntry {
    TKeptThumbnail kept;
    // The picture's own size.
    QSize picture;
};

// The entry png, a whole PNG, with the kept thumbnail of the version of a picture of that size
// before its end chunk.
std::string WithKept(std::string png, const TVersion& version, QSize picture, const TKeptThumbnail& kept);
// The kept thumbnail of png, a PNG whose outer structure (signature, header, end) has been
// checked, when it has one of the version and of keptSize whose chunk is whole and whose JPEG
// header tells that size; none otherwise.
std::optional<TKeptEntry> FindKept(std::string_view png, const TVersion& version, QSize keptSize);

} // namespace platform::thumbnails
