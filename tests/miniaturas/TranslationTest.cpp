// The program's own messages come from the Spanish catalogue under a Spanish locale and stay
// English under C; the texts the window's users know by heart stay as they are in both.
#include "ShellApi_p.h"

#include "DngBuilder.h"
#include "Forms.h"
#include "Graphics.h"
#include "ShellApi.h"
#include "TestFiles.h"
#include "UPanelMiniaturas.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <climits>
#include <cstring>
#include <filesystem>
#include <functional>

namespace {

using platform::Application;

// The message an action raises; "" when it raises none.
std::string RaisedBy(const std::function<void()>& action)
{
    // An exception of an unrelated type passes through, so the test fails on it instead of
    // comparing its text.
    try {
        action();
    } catch (const platform::Exception& e) {
        return e.Message();
    }
    return "";
}

class Translation : public ::testing::Test {
protected:
    // The loaded catalogue belongs to the shared Application, so it is put back to C however the
    // test ends, and Spanish cannot leak into the next test.
    ~Translation() override { Application->LoadTranslations("C"); }

    testsupport::TempDir dir;
};

TEST_F(Translation, OwnMessagesSpeakTheLocalesLanguage)
{
    const std::string gone = dir.File("gone.jpg");
    const std::string text = dir.File("text.jpg"), cut = dir.File("cut.bmp");
    testsupport::WriteBytes(text, "a letter, not a picture");
    // The signature is right but nothing follows it, which leads the BMP reader to its truncation
    // message.
    testsupport::WriteBytes(cut, "BM");
    // This file exists, so that its row fails over the extension and not over a missing file.
    testsupport::WriteBytes(dir.File("notes.txt"), "");
    const std::string png = dir.File("letter.png"), dng = dir.File("no-preview.dng");
    testsupport::WriteBytes(png, "a letter, not a picture");
    testsupport::WriteBytes(dng, codectest::MakeDng({}));
    // The system's wording is expected unchanged inside both the English and the Spanish text.
    const std::string reason = std::strerror(ENOENT);
    const auto load = [](const std::string& file) {
        // The name is captured by value because the action runs later, once per locale, after the
        // argument is gone.
        return [file] {
            platform::TPicture picture;
            picture.LoadFromFile(file);
        };
    };
    miniaturas::TPanelMiniaturas strip(nullptr);
    const auto drop = [&strip](std::vector<std::string> files) {
        return [&strip, files] {
            strip.Perform(
                platform::WM_DROPFILES, reinterpret_cast<std::uintptr_t>(platform::NewDropHandle(files)), 0);
            // Waiting inside the action lets RaisedBy also catch a message that comes up while the
            // thumbnails are being finished.
            strip.WaitForThumbnails();
        };
    };
    const std::string loop = dir.File("loop");
    // The link points to itself, so resolving it fails with ELOOP, whatever rights the test runs
    // with.
    std::filesystem::create_directory_symlink(loop, loop);
    std::string overlong = dir.Path();
    // Two characters are added per turn until the path exceeds PATH_MAX; the folder is not
    // created, as its length alone has to be refused.
    while (overlong.size() <= PATH_MAX)
        overlong += "/d";
    const auto addFolder = [&strip](const std::string& folder) {
        return [&strip, folder] {
            strip.AddFolder(folder);
            strip.WaitForThumbnails();
        };
    };
    struct Row {
        const char* name;
        std::function<void()> action;
        std::string english, spanish;
    };
    // The actions are stored unrun, since each message has to be raised anew under the locale of
    // the moment.
    std::vector<Row> rows = {
        { "a missing file", load(gone), "Cannot open file \"" + gone + "\". " + reason,
            "No se puede abrir el archivo \"" + gone + "\". " + reason },
        { "a damaged file", load(text), "Invalid JPEG image", "Imagen JPEG no válida" },
        { "an intake's failures", drop({ text, cut }),
            "2 files could not be added:\n\"" + text + "\": Invalid JPEG image\n\"" + cut
                + "\": BMP file is truncated",
            "No se pudieron añadir 2 archivos:\n\"" + text + "\": Imagen JPEG no válida\n\"" + cut
                + "\": El archivo BMP está truncado" },
        { "a folder that cannot be listed", addFolder(loop),
            "Cannot add \"" + loop + "\": Cannot list the folder. " + std::strerror(ELOOP),
            "No se puede añadir \"" + loop + "\": No se puede leer el contenido de la carpeta. "
                + std::strerror(ELOOP) },
        { "a folder past the longest path", addFolder(overlong),
            "Cannot add \"" + overlong + "\": The folder's path is too long to open",
            "No se puede añadir \"" + overlong
                + "\": La ruta de la carpeta es demasiado larga para abrirla" },
        { "the container's own message", load(dir.File("notes.txt")), "Unknown picture file extension (.txt)",
            "Unknown picture file extension (.txt)" },
        { "a codec's message", load(png), "Invalid PNG image", "Imagen PNG no válida" },
    };
    // Without a registered dng extension the load would not reach the camera raw helper, so the
    // row is left out.
    if (platform::TPicture::IsRegisteredExtension("dng"))
        rows.push_back(
            { "the camera raw helper's answer", load(dng), "Camera raw file has no embedded preview",
                "El archivo raw de cámara no tiene ninguna vista previa incrustada" });
    // Spanish comes round again after C to show that a catalogue can be dropped and loaded anew in
    // one process.
    for (const char* locale : { "es_ES", "C", "es_ES" }) {
        Application->LoadTranslations(locale);
        const bool spanish = std::strcmp(locale, "es_ES") == 0;
        for (const Row& row : rows) {
            SCOPED_TRACE(std::string(row.name) + " in " + locale);
            EXPECT_EQ(RaisedBy(row.action), spanish ? row.spanish : row.english);
        }
    }
}

} // namespace
