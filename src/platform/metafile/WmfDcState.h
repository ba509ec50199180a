#pragma once
// libwmf starts the device context of every SaveDC afresh in text alignment, text and background
// colour, fill mode, raster operation and character spacing, where GDI keeps them. Writers such as
// LibreOffice save the context around every shape, so its text lands below its place and loses its colour.

#include <cstddef>
#include <string>
#include <string_view>

namespace platform::metafile {

// The file with the records that set those states repeated after each SaveDC record, as they
// stand there; records that follow a malformed one are copied as they are. The standard header
// starts at headerOffset; its file size is updated.
std::string WithStateKeptAcrossSaves(std::string_view bytes, std::size_t headerOffset);

} // namespace platform::metafile
