// Drops from the file manager: the windows registered for them, and the native drag and drop of
// file URLs turned into WM_DROPFILES.
#include "Forms.h"
#include "ShellApi_p.h"
#include "ShellDrops_p.h"

#include <QDropEvent>
#include <QMimeData>
#include <QUrl>
#include <QWidget>

#include <set>

namespace platform {

namespace {

std::set<const TWinControl*>& Registered()
{
    static std::set<const TWinControl*> registered;
    return registered;
}

constexpr qsizetype kMaxShownUrlLength = 256;

bool IsLocalFileUrl(const QUrl& url)
{
    return url.isLocalFile()
        && (url.host().isEmpty() || url.host().compare(QLatin1String("localhost"), Qt::CaseInsensitive) == 0);
}

// A URL that names no local file goes on as written (percent-encoded, so plain ASCII), cut to a
// readable length: opening it fails, and the intake reports it with the rest.
String UrlEntry(const QUrl& url)
{
    QByteArray text = url.toEncoded();
    if (text.size() > kMaxShownUrlLength)
        text = text.left(kMaxShownUrlLength) + "...";
    return text.toStdString();
}

// The entries of a drop, in order: local file paths byte for byte (percent-encoded bytes are
// decoded as they are, so names that are not valid UTF-8 survive), and every other URL as text.
std::vector<String> DroppedEntries(const QMimeData* data)
{
    std::vector<String> entries;
    for (const QUrl& url : data->urls()) {
        const QByteArray path = IsLocalFileUrl(url)
            ? QByteArray::fromPercentEncoding(url.path(QUrl::FullyEncoded).toLatin1())
            : QByteArray();
        if (!path.isEmpty())
            entries.emplace_back(path.constData(), static_cast<std::size_t>(path.size()));
        else if (!url.isEmpty())
            entries.push_back(UrlEntry(url));
    }
    return entries;
}

// A drop on a window that is not registered goes to its nearest registered ancestor.
TWinControl* RegisteredTarget(TControl* control)
{
    for (TControl* c = control; c; c = c->Parent())
        if (auto* window = dynamic_cast<TWinControl*>(c); window && Registered().count(window))
            return window;
    return nullptr;
}

} // namespace

void DragAcceptFiles(HWND Wnd, bool Accept)
{
    if (!Wnd)
        return;
    if (Accept)
        Registered().insert(Wnd);
    else
        Registered().erase(Wnd);
    if (QWidget* widget = Wnd->Widget())
        widget->setAcceptDrops(Accept);
}

bool IsDragAcceptFiles(HWND Wnd)
{
    return Registered().count(Wnd) != 0;
}

bool HandleDragEnterOrMove(TControl* control, QDragMoveEvent* event)
{
    if (!RegisteredTarget(control))
        return false;
    if (event->mimeData()->hasUrls() && !DroppedEntries(event->mimeData()).empty())
        event->acceptProposedAction();
    else
        event->ignore();
    return true;
}

bool HandleDrop(TControl* control, QDropEvent* event)
{
    TWinControl* target = RegisteredTarget(control);
    if (!target)
        return false;
    std::vector<String> entries = DroppedEntries(event->mimeData());
    if (entries.empty()) {
        event->ignore();
        return true;
    }
    event->acceptProposedAction();
    HDROP drop = NewDropHandle(std::move(entries));
    Application->Guard(
        target, [target, drop] { target->Perform(WM_DROPFILES, reinterpret_cast<std::uintptr_t>(drop), 0); });
    return true;
}

} // namespace platform
