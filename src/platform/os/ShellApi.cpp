/*
 * Keeps the paths of a drop in a heap-allocated handle and passes documents to Qt's desktop
 * opener. NewDropHandle makes the handle, DragQueryFileA reads it by index, and DragFinish frees
 * it, after which it must not be used. A hook, once set, takes the opener's place.
 */
#include "ShellApi_p.h"

#include <QDesktopServices>
#include <QUrl>

#include <atomic>
#include <cstring>

namespace platform {

struct TDropFiles {
    std::vector<String> paths;
};

namespace {

std::atomic<int> g_liveDrops { 0 };

TShellExecuteHook& ShellHook()
{
    static TShellExecuteHook hook;
    return hook;
}

} // namespace

UINT DragQueryFileA(HDROP hDrop, UINT iFile, char* lpszFile, UINT cch)
{
    if (!hDrop)
        return 0;
    if (iFile == 0xFFFFFFFFu)
        return static_cast<UINT>(hDrop->paths.size());
    if (iFile >= hDrop->paths.size())
        return 0;
    const String& path = hDrop->paths[iFile];
    if (!lpszFile || cch == 0)
        return static_cast<UINT>(path.size());
    // cch is at least 1 here, so the subtraction cannot wrap: a 10-byte path with cch 5 copies 4
    // bytes and returns 4.
    const std::size_t copied = std::min<std::size_t>(path.size(), cch - 1);
    std::memcpy(lpszFile, path.data(), copied);
    lpszFile[copied] = '\0';
    return static_cast<UINT>(copied);
}

void DragFinish(HDROP hDrop)
{
    if (!hDrop)
        return;
    delete hDrop;
    --g_liveDrops;
}

HDROP NewDropHandle(std::vector<String> Paths)
{
    ++g_liveDrops;
    return new TDropFiles { std::move(Paths) };
}

int LiveDropHandles()
{
    return g_liveDrops;
}

TShellExecuteHook SetShellExecuteHook(TShellExecuteHook Hook)
{
    TShellExecuteHook previous = std::move(ShellHook());
    ShellHook() = std::move(Hook);
    return previous;
}

std::intptr_t ShellExecute(
    HWND, const String& Operation, const String& File, const String&, const String&, int)
{
    // Tested before the operation, so the hook also sees operations other than "open", and the
    // caller gets 42, a success.
    if (ShellHook()) {
        ShellHook()(Operation, File);
        return 42;
    }
    if (Operation != "open")
        return 0;
    const QUrl url = QUrl::fromUserInput(QString::fromStdString(File));
    return QDesktopServices::openUrl(url) ? 42 : 2;
}

} // namespace platform
