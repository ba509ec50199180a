#pragma once
// Loading a file the way the program shows it, and telling how it went.

#include "PictureSamples.h"

#include <chrono>
#include <ostream>
#include <string>

namespace robustness {

// gtest names a format by its name rather than by its bytes.
inline void PrintTo(PictureFormat format, std::ostream* out)
{
    *out << NameOf(format);
}

struct LoadOutcome {
    bool loaded = false;
    int width = 0, height = 0; // when it loaded
    std::string error; // the message, when it did not load
    // A first or last row of a raster picture in the colour its decoder gives missing data.
    bool filledIn = false;
    std::chrono::duration<double> time {};
};

// Loads the file into a picture and, when that works, draws it at a thumbnail's size and at
// its own size, as the strip and the large view do. Any exception other than the platform's
// own is a fault and escapes.
LoadOutcome LoadAndShow(const std::string& path, PictureFormat format);

// Writes bytes as name.<extension of format> in folder and returns the file's path.
std::string WritePictureFile(
    const std::string& folder, const std::string& name, PictureFormat format, const std::string& bytes);

// Counts what a run of outcomes showed and prints it as one line of figures.
class OutcomeTally {
public:
    explicit OutcomeTally(std::string label)
        : FLabel(std::move(label))
    {
    }
    void Add(const LoadOutcome& outcome);
    int Tried() const { return FTried; }
    int Loaded() const { return FLoaded; }
    int FilledIn() const { return FFilledIn; }
    int OverFiveSeconds() const { return FSlow; }
    std::chrono::duration<double> Worst() const { return FWorst; }
    // "figures: <label>: tried N, refused N, loaded N, filled in N, over 5 s N, worst N ms"
    void Print() const;

private:
    std::string FLabel;
    int FTried = 0, FLoaded = 0, FFilledIn = 0, FSlow = 0;
    std::chrono::duration<double> FWorst {};
};

} // namespace robustness
