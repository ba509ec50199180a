#pragma once
// A drop from the file manager, delivered through the strip's native window as the windowing
// system delivers it: drag enter, then drop.

#include "UPanelMiniaturas.h"

#include <QList>
#include <QUrl>

namespace robustness {

// Registers the strip for drops, shows it and drops the URLs on it, then lets the loop take a
// turn, when the drop's error box comes; true when the drag was accepted.
bool DropUrls(miniaturas::TPanelMiniaturas& strip, const QList<QUrl>& urls);

QUrl LocalFileUrl(const std::string& path);

} // namespace robustness
