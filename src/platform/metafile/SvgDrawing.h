#pragma once
// Drawing a converted picture with QtSvg, in the helper's process only: the document comes from
// untrusted data, and drawing it may take as long as its records make it. Both need a
// QGuiApplication (text needs the font database).

#include "HelperProtocol.h"

#include <QImage>

#include <string>

namespace platform::metafile {

// Whether QtSvg reads the document as one it can draw.
bool IsDrawableSvg(const std::string& svg);

// The piece of the picture the request asks for, drawn on a transparent ground; a null image
// when there is no memory for it.
QImage DrawSvg(const std::string& svg, const DrawingRequest& request);

} // namespace platform::metafile
