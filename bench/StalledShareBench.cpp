// A file or a folder on a share whose reads answer late, taken by a strip in a window: how long
// the window went without a frame, when the progress dialog came, when the call ended and how.
//
//     stalled_share_bench [--folder] [--cancel-after MS] PATH
//
// --folder takes PATH with AddFolder rather than AddImage, and waits for its thumbnails;
// --cancel-after presses the progress dialog's cancel button MS milliseconds after the call began.
// The program then ends: the time its windows were closed by is told, and timing the whole run
// from outside shows when the system let the process go (a thread in a read the share has not
// answered holds it).
#include "BenchSupport.h"

#include "Forms.h"
#include "UPanelMiniaturas.h"

#include <QAbstractButton>
#include <QApplication>
#include <QProgressDialog>
#include <QTimer>
#include <QWidget>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

using namespace miniaturas;
using namespace platform;

namespace {

QProgressDialog* ProgressDialogShown()
{
    for (QWidget* window : QApplication::topLevelWidgets())
        if (auto* dialog = qobject_cast<QProgressDialog*>(window); dialog && dialog->isVisible())
            return dialog;
    return nullptr;
}

int Run(int argc, char** argv, bench::Clock::time_point& callEnded)
{
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    QApplication app(argc, argv);
    bool folder = false;
    int cancelAfter = -1;
    std::string path;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--folder") == 0)
            folder = true;
        else if (std::strcmp(argv[i], "--cancel-after") == 0 && i + 1 < argc)
            cancelAfter = std::atoi(argv[++i]);
        else if (argv[i][0] != '-' && path.empty())
            path = argv[i];
        else
            path.clear(), i = argc;
    }
    if (path.empty()) {
        std::fprintf(stderr, "usage: %s [--folder] [--cancel-after MS] PATH\n", argv[0]);
        return 2;
    }

    auto* form = new TForm(nullptr);
    form->SetBounds(0, 0, 1100, 200);
    auto* strip = new TPanelMiniaturas(form);
    strip->SetParent(form);
    strip->SetBounds(0, 0, 1063, 118);
    form->Widget()->show();
    QApplication::processEvents();

    const auto start = bench::Clock::now();
    auto lastFrame = start;
    double longestGap = 0, dialogAt = -1, cancelledAt = -1;
    QTimer frames;
    frames.setInterval(16);
    QObject::connect(&frames, &QTimer::timeout, [&] {
        const auto now = bench::Clock::now();
        longestGap = std::max(longestGap, std::chrono::duration<double>(now - lastFrame).count());
        lastFrame = now;
        form->Widget()->update();
        QProgressDialog* dialog = ProgressDialogShown();
        if (dialog && dialogAt < 0)
            dialogAt = bench::SecondsSince(start);
        if (dialog && cancelAfter >= 0 && cancelledAt < 0
            && bench::SecondsSince(start) * 1e3 >= cancelAfter) {
            cancelledAt = bench::SecondsSince(start);
            dialog->cancel();
        }
    });
    frames.start();
    String error;
    try {
        // A folder's thumbnails, and its failures, come behind its listing.
        if (folder) {
            strip->AddFolder(path);
            strip->WaitForThumbnails();
        } else
            strip->AddImage(path, "");
    } catch (const Exception& e) {
        error = e.Message();
    }
    const double ended = bench::SecondsSince(start);
    callEnded = bench::Clock::now();
    longestGap = std::max(longestGap, std::chrono::duration<double>(bench::Clock::now() - lastFrame).count());
    std::printf("added: %d\n", strip->Count());
    std::printf("call: %.2f s, longest without a frame: %.3f s\n", ended, longestGap);
    std::printf("progress dialog at: %.2f s\n", dialogAt);
    if (cancelledAt >= 0)
        std::printf("cancelled at %.2f s, call ended %.3f s later\n", cancelledAt, ended - cancelledAt);
    std::printf("error: %s\n", error.empty() ? "none" : error.c_str());
    std::fflush(stdout);
    delete form;
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    bench::Clock::time_point ended;
    const int status = Run(argc, argv, ended);
    // The application is gone, its windows with it.
    std::printf("windows closed %.3f s after the call ended\n", bench::SecondsSince(ended));
    return status;
}
