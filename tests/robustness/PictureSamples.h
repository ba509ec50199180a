#pragma once
// Small pictures of every format the strip takes, made in memory by our own writers: the
// inputs the robustness tests damage and the seeds of the fuzzing corpora.

#include <string>
#include <vector>

namespace robustness {

enum class PictureFormat { Jpeg, Bmp, Ico, Wmf, Emf, Png, Gif, WebP, Tiff };

inline constexpr PictureFormat kPictureFormats[]
    = { PictureFormat::Jpeg, PictureFormat::Bmp, PictureFormat::Ico, PictureFormat::Wmf, PictureFormat::Emf,
          PictureFormat::Png, PictureFormat::Gif, PictureFormat::WebP, PictureFormat::Tiff };

// The file extension without the dot ("jpg") and the name the error messages use ("JPEG").
const char* ExtensionOf(PictureFormat format);
const char* NameOf(PictureFormat format);
// Raster formats decode to pixels; a metafile is converted to vectors.
bool IsRaster(PictureFormat format);

struct PictureSample {
    std::string name;
    std::string bytes;
};

// A few kinds of file per format (baseline and progressive JPEG, BMP at several depths and run
// length encoded, ...). Raster samples are fixed pseudo-random noise, so a decoded row of one
// colour is data a decoder filled in, never the picture.
const std::vector<PictureSample>& SamplesOf(PictureFormat format);

} // namespace robustness
