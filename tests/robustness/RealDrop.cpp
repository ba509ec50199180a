#include "RealDrop.h"

#include "ShellApi.h"
#include "ThumbnailsReady.h"

#include <QApplication>
#include <QDropEvent>
#include <QMimeData>
#include <QWidget>
#include <QWindow>

namespace robustness {

bool DropUrls(miniaturas::TPanelMiniaturas& strip, const QList<QUrl>& urls)
{
    platform::DragAcceptFiles(strip.Handle(), true);
    QWidget* window = strip.Widget();
    window->show();
    QWindow* native = window->windowHandle();
    if (!native)
        return false;
    const QPoint over(5, 5);
    QMimeData data;
    data.setUrls(urls);
    QDragEnterEvent enter(over, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(native, &enter);
    QDropEvent drop(QPointF(over), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(native, &drop);
    // The drop's files join the plan once the loop is back from the drop; its error box comes
    // once their thumbnails are made.
    return testsupport::RunUntilThumbnailsReady(strip) && enter.isAccepted();
}

QUrl LocalFileUrl(const std::string& path)
{
    // Percent-encoded from the bytes, so names that are not UTF-8 travel unchanged.
    return QUrl::fromEncoded("file://" + QByteArray::fromStdString(path).toPercentEncoding("/"));
}

} // namespace robustness
