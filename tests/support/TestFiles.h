#pragma once
// Temporary folders and small picture files that tests write for themselves.

#include <QColor>
#include <QImage>

#include <string>

namespace testsupport {

// A fresh folder under the system's temp folder, removed with everything in it at the end.
class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    const std::string& Path() const { return FPath; }
    // Path of a name inside the folder (sub-folders are created as needed).
    std::string File(const std::string& name) const;

private:
    std::string FPath;
};

// A picture of one colour, or of the given image, saved in Qt's format ("JPG", "BMP", "ICO").
void WritePicture(const std::string& path, const char* format, int width, int height, QColor color);
void WritePicture(const std::string& path, const char* format, const QImage& image);
// A JPEG at the same quality, written sequential or progressive.
void WriteJpeg(const std::string& path, const QImage& image, bool progressive = false);
void WriteBytes(const std::string& path, const std::string& bytes);
// The whole file; "" when it cannot be read.
std::string ReadBytes(const std::string& path);

// Runs the current test again in a process of its own as the user nobody, and expects it to
// pass there without skipping; for tests of permissions, which root would get past.
void ExpectPassesAsNobody();

} // namespace testsupport
