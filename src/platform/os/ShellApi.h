#pragma once
// Shell services: files dropped from the file manager, and opening a document with the desktop.

#include "PlatformExport.h"

#include "WinApi.h"

namespace platform {

using UINT = unsigned;
struct TDropFiles;
// A drop handle: the paths of one drop, alive until DragFinish.
using HDROP = TDropFiles*;

// Registers (or unregisters) a window for file drops; drops arrive as WM_DROPFILES with the
// drop handle in WParam. A dropped URL that names no local file (a web address, a file on
// another host) arrives as its text, so that opening it fails and the receiver can report it.
MINIATURAS_PLATFORM_EXPORT void DragAcceptFiles(HWND Wnd, bool Accept);
MINIATURAS_PLATFORM_EXPORT bool IsDragAcceptFiles(HWND Wnd);
// With iFile 0xFFFFFFFF: the number of paths. Otherwise copies path iFile into lpszFile (at
// most cch bytes with the terminating zero) and returns its length without the zero; with no
// buffer, returns the length alone.
MINIATURAS_PLATFORM_EXPORT UINT DragQueryFileA(HDROP hDrop, UINT iFile, char* lpszFile, UINT cch);
// Releases the drop handle.
MINIATURAS_PLATFORM_EXPORT void DragFinish(HDROP hDrop);

constexpr int SW_SHOW = 5;
// Hands a document (a web address, a file) to the desktop's opener; returns a value above 32
// on success.
MINIATURAS_PLATFORM_EXPORT std::intptr_t ShellExecute(HWND Wnd, const String& Operation, const String& File,
    const String& Parameters, const String& Directory, int ShowCmd);

} // namespace platform
