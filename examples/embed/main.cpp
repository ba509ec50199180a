// Hosts the strip in a Qt layout of the program's own and uses it the way an outside program
// would: pictures of every format, a drop from the file manager, the selection, the strip
// following the size the layout gives it, an error from a step the program called, and the host
// window freed before the strip.
// Usage: embed-miniaturas PICTURE_DIR   (exits non-zero on the first thing that fails)
#include <Miniaturas/ShellApi.h>
#include <Miniaturas/UPanelMiniaturas.h>

#include <QApplication>
#include <QDropEvent>
#include <QMimeData>
#include <QTemporaryDir>
#include <QUrl>
#include <QVBoxLayout>
#include <QWidget>

#include <cstdio>
#include <exception>
#include <memory>
#include <string>

namespace {

int g_failures = 0;

void Check(bool condition, const std::string& what)
{
    std::printf("%s: %s\n", condition ? "ok" : "FAILED", what.c_str());
    if (!condition)
        ++g_failures;
}

// What the file manager does when files are dropped on the strip.
void DropFiles(QWidget* target, const QStringList& files)
{
    QMimeData data;
    QList<QUrl> urls;
    for (const QString& file : files)
        urls << QUrl::fromLocalFile(file);
    data.setUrls(urls);
    const QPoint at(10, 10);
    QDragEnterEvent enter(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(target, &enter);
    QDropEvent drop(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(target, &drop);
}

} // namespace

int main(int argc, char** argv)
{
    // Each line as it is written, so that what came before a failure is never lost.
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    QApplication app(argc, argv);
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s PICTURE_DIR\n", argv[0]);
        return 2;
    }
    const QString dir = QString::fromLocal8Bit(argv[1]);

    auto host = std::make_unique<QWidget>();
    QWidget& window = *host;
    auto* layout = new QVBoxLayout(&window);
    auto* strip = new miniaturas::TPanelMiniaturas(nullptr);
    strip->SetMiniaturaWidth(120);
    layout->addWidget(strip->Widget());
    window.resize(640, 140);
    window.show();
    QApplication::processEvents();

    // Drops reach a strip that asked for them.
    platform::DragAcceptFiles(strip->Handle(), true);

    int added = 0;
    strip->SetOnAddedImage([&added](const platform::String&) { ++added; });
    for (const char* name : { "1-landscape.jpg", "6-small.bmp", "7-house.wmf", "8-house.emf" }) {
        const std::string file = (dir + "/" + name).toStdString();
        try {
            strip->AddImage(file, name);
            Check(true, "AddImage " + std::string(name));
        } catch (const std::exception& e) {
            Check(false, "AddImage " + std::string(name) + ": " + e.what());
        }
    }

    QTemporaryDir scratch;
    const QString icon = scratch.filePath("red.ico");
    QImage iconImage(16, 16, QImage::Format_ARGB32);
    iconImage.fill(Qt::red);
    Check(iconImage.save(icon, "ICO"), "writing an icon");
    DropFiles(strip->Widget(), { icon, dir + "/2-portrait.jpg" });
    QApplication::processEvents();
    Check(strip->Miniaturas()->Count() == 6,
        "a drop adds its two files (" + std::to_string(strip->Miniaturas()->Count()) + " pictures)");
    Check(added == 6, "OnAddedImage once per picture");

    strip->SetItemIndex(4);
    Check(strip->ItemIndex() == 4, "SetItemIndex selects");
    strip->Next();
    Check(strip->ItemIndex() == 5, "Next steps");

    const int before = strip->MiniaturaHeight();
    window.resize(640, 260);
    QApplication::processEvents();
    Check(strip->MiniaturaHeight() > before,
        "the thumbnails follow the height the layout gives (" + std::to_string(before) + " -> "
            + std::to_string(strip->MiniaturaHeight()) + ")");

    try {
        strip->SetItemIndex(99);
        Check(false, "an index out of range raises");
    } catch (const std::exception& e) {
        Check(std::string(e.what()).find("fuera de rango") != std::string::npos,
            std::string("an index out of range reaches the program as an exception: ") + e.what());
    }

    // The window goes first, as when the program closes it; the strip is freed after it.
    host.reset();
    Check(strip->Widget() == nullptr, "the strip lets go of the widget its host freed");
    delete strip;
    return g_failures == 0 ? 0 : 1;
}
