/*
 * Writes the demo pictures to a folder: six landscapes painted from a fixed table of scenes and
 * saved through Qt, then two vector drawings whose bytes are written as they are. The returned
 * paths follow that order. The first failure ends the run with an exception, and files written
 * before it stay on disk.
 */
#include "SampleSet.h"

#include "Scene.h"
#include "VectorDrawing.h"

#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <system_error>
#include <utility>

namespace samples {
namespace {

// The format is passed to Qt explicitly, so the file name's extension does not choose it and the
// two must be kept in step.
struct RasterSample {
    const char* fileName;
    const char* format; // as Qt's writers name it
    int width;
    int height;
    Scene scene;
};

constexpr int kJpegQuality = 88; // the BMP writer ignores it

// One look per picture, so each is recognisable at a glance: dawn, noon, a wide valley, dusk,
// night, and a desert for the small bitmap.
const std::vector<RasterSample>& RasterSamples()
{
    // Built on the first call and kept for the life of the program. The rows are filled by
    // position, so reordering the members of these types can silently give the values another
    // meaning, and a row's place in the table sets the number painted on its picture.
    static const std::vector<RasterSample> samples {
        { "1-landscape.jpg", "JPG", 1600, 1000,
            { QColor(62, 84, 160), QColor(250, 176, 140), QColor(255, 226, 150), 0.30, 0.42, 0.07, false, 3,
                { { QColor(112, 88, 140), QColor(150, 120, 170), 0.35 },
                    { QColor(58, 52, 92), QColor(90, 76, 120), 0.50 } },
                0.68, QColor(40, 52, 44), QColor(86, 96, 70), 1 } },
        { "2-portrait.jpg", "JPG", 800, 1200,
            { QColor(30, 110, 210), QColor(170, 214, 245), QColor(255, 252, 225), 0.72, 0.14, 0.08, false, 5,
                { { QColor(96, 140, 110), QColor(150, 170, 190), 0.40 },
                    { QColor(52, 118, 58), QColor(96, 150, 80), 0.55 } },
                0.66, QColor(70, 140, 40), QColor(120, 170, 70), 2 } },
        { "3-square.jpg", "JPG", 640, 640,
            { QColor(20, 70, 120), QColor(120, 200, 210), QColor(255, 240, 200), 0.20, 0.22, 0.09, false, 2,
                { { QColor(40, 110, 120), QColor(90, 160, 170), 0.45 } }, 0.62, QColor(10, 60, 100),
                QColor(40, 130, 160), 3 } },
        { "4-panorama.jpg", "JPG", 2400, 1350,
            { QColor(120, 40, 80), QColor(255, 140, 60), QColor(255, 200, 90), 0.78, 0.40, 0.06, false, 4,
                { { QColor(150, 60, 70), QColor(190, 100, 90), 0.38 },
                    { QColor(90, 30, 50), QColor(130, 50, 70), 0.48 },
                    { QColor(40, 14, 30), QColor(70, 24, 44), 0.60 } },
                0.72, QColor(24, 8, 20), QColor(60, 20, 36), 4 } },
        { "5-classic.jpg", "JPG", 1200, 900,
            { QColor(4, 8, 30), QColor(30, 46, 96), QColor(235, 235, 215), 0.78, 0.20, 0.05, true, 0,
                { { QColor(24, 30, 60), QColor(44, 54, 96), 0.42 },
                    { QColor(10, 14, 30), QColor(20, 26, 50), 0.55 } },
                0.74, QColor(6, 8, 16), QColor(16, 20, 36), 5 } },
        { "6-small.bmp", "BMP", 320, 240,
            { QColor(90, 150, 220), QColor(250, 230, 190), QColor(255, 250, 210), 0.80, 0.18, 0.07, false, 1,
                { { QColor(200, 140, 80), QColor(230, 180, 110), 0.50 },
                    { QColor(170, 100, 50), QColor(215, 150, 80), 0.62 } },
                0.75, QColor(180, 120, 60), QColor(225, 175, 110), 6 } },
    };
    return samples;
}

void WriteBytes(const std::filesystem::path& path, const std::string& bytes)
{
    // Binary mode keeps each byte as given, and truncation drops what an older file held.
    std::ofstream file(path, std::ios::binary | std::ios::trunc);
    file.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    // Closing before the check makes the last flush count, so a disk that fills up at the end is
    // noticed too.
    file.close();
    if (!file)
        throw std::runtime_error("cannot write " + path.string());
}

} // namespace

std::vector<std::string> WriteSampleSet(const std::string& folder)
{
    std::error_code error;
    // A folder that already exists is no error; other failures are turned into the exception type
    // that callers are promised.
    std::filesystem::create_directories(folder, error);
    if (error)
        throw std::runtime_error("cannot create " + folder + ": " + error.message());

    const std::filesystem::path base(folder);
    std::vector<std::string> written;
    int number = 0; // each picture's label
    for (const RasterSample& sample : RasterSamples()) {
        const std::filesystem::path path = base / sample.fileName;
        // The number goes up before use, so the first picture shows 1, matching the digit its file
        // name begins with.
        const QImage image = PaintScene(sample.scene, sample.width, sample.height, QString::number(++number));
        if (!image.save(QString::fromStdString(path.string()), sample.format, kJpegQuality))
            throw std::runtime_error("cannot write " + path.string());
        written.push_back(path.string());
    }
    // Both drawings are built in full before the first is written.
    for (const auto& [fileName, bytes] :
        { std::pair { "7-house.wmf", HouseWmf() }, { "8-house.emf", HouseEmf() } }) {
        const std::filesystem::path path = base / fileName;
        WriteBytes(path, bytes);
        written.push_back(path.string());
    }
    return written;
}

} // namespace samples
