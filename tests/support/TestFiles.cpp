/*
 * Gives tests their scratch folders, writes encoded pictures and raw bytes into files, and can run
 * the current test again as another user. The picture writers all pass through WriteEncoded and
 * from there to WriteBytes; the overload that takes a colour fills an image first. A folder that
 * cannot be created or a picture that cannot be encoded throws, so a test stops there.
 */
#include "TestFiles.h"

#include <gtest/gtest.h>

#include <QBuffer>
#include <QImageWriter>

#include <sys/wait.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>

namespace testsupport {

TempDir::TempDir()
{
    std::string pattern = (std::filesystem::temp_directory_path() / "miniaturas-test-XXXXXX").string();
    // mkdtemp replaces the six X's in place, so the pattern is the folder's real name only after
    // this call.
    if (!mkdtemp(pattern.data()))
        throw std::runtime_error("mkdtemp failed");
    FPath = pattern;
}

TempDir::~TempDir()
{
    // The overloads that take an error code keep the destructor from throwing; what cannot be
    // removed stays behind.
    std::error_code error;
    // Restore permissions a test may have taken away, so everything can go.
    for (auto it = std::filesystem::recursive_directory_iterator(
             FPath, std::filesystem::directory_options::skip_permission_denied, error);
         !error && it != std::filesystem::recursive_directory_iterator(); it.increment(error))
        if (it->is_directory(error) && !it->is_symlink(error))
            std::filesystem::permissions(
                it->path(), std::filesystem::perms::owner_all, std::filesystem::perm_options::add, error);
    std::filesystem::remove_all(FPath, error);
}

std::string TempDir::File(const std::string& name) const
{
    const std::filesystem::path path = std::filesystem::path(FPath) / name;
    // For "a/b.jpg" this creates "a"; for a plain name the parent is the temporary folder, and an
    // existing folder is no error.
    std::filesystem::create_directories(path.parent_path());
    return path.string();
}

void WritePicture(const std::string& path, const char* format, int width, int height, QColor color)
{
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(color);
    WritePicture(path, format, image);
}

namespace {

void WriteEncoded(const std::string& path, const char* format, const QImage& image, bool progressive)
{
    // Encoded in memory first: the path's bytes reach the file system untouched.
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, format);
    writer.setQuality(95);
    writer.setProgressiveScanWrite(progressive);
    if (!writer.write(image))
        throw std::runtime_error("cannot encode " + path + ": " + writer.errorString().toStdString());
    WriteBytes(path, bytes.toStdString());
}

} // namespace

void WritePicture(const std::string& path, const char* format, const QImage& image)
{
    WriteEncoded(path, format, image, false);
}

void WriteJpeg(const std::string& path, const QImage& image, bool progressive)
{
    WriteEncoded(path, "JPG", image, progressive);
}

void WriteBytes(const std::string& path, const std::string& bytes)
{
    std::ofstream out(path, std::ios::binary);
    out << bytes;
    if (!out)
        throw std::runtime_error("cannot write " + path);
}

std::string ReadBytes(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    // On a stream that did not open, the iterator equals the end at once, which gives the empty
    // string.
    return std::string(std::istreambuf_iterator<char>(in), {});
}

void ExpectPassesAsNobody()
{
    // This is null outside a running test, so call the function from a test's body.
    const auto* test = ::testing::UnitTest::GetInstance()->current_test_info();
    // The link is resolved here because in the child /proc/self would mean the child itself. The
    // filter limits the new process to this one test.
    const std::string command = "setpriv --reuid=65534 --regid=65534 --clear-groups env HOME=/tmp '"
        + std::filesystem::read_symlink("/proc/self/exe").string() + "' --gtest_filter='"
        + test->test_suite_name() + "." + test->name() + "' 2>&1";
    FILE* child = popen(command.c_str(), "r");
    ASSERT_NE(child, nullptr);
    std::string output;
    char buffer[4096];
    while (const std::size_t count = fread(buffer, 1, sizeof buffer, child))
        output.append(buffer, count);
    const int status = pclose(child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << output;
    // Exit status 0 is not enough: a skipped test also exits with 0, and so can a filter that
    // matches nothing.
    EXPECT_NE(output.find("[  PASSED  ] 1 test."), std::string::npos) << output;
    EXPECT_EQ(output.find("SKIPPED"), std::string::npos) << output;
}

} // namespace testsupport
