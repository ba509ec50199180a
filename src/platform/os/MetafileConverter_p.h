#pragma once
// Converts Windows metafiles into SVG in a helper process (miniaturas-metafile), so that faults
// in the converting libraries cannot take the program down. Safe to call from any thread.

#include <chrono>
#include <cstddef>
#include <string>
#include <string_view>

namespace platform::metafile {

enum class MetafileKind { Wmf, Emf };

struct SvgResult {
    std::string svg; // its root carries a viewBox, so it draws at any size
    double width; // natural size in pixels at 96 dpi, within 1..16384
    double height;
};

struct HelperLimits {
    std::chrono::milliseconds wallClock { 10000 };
    std::size_t maxOutputBytes = 64u << 20;
    unsigned long cpuSeconds = 5;
    std::size_t addressSpaceBytes = std::size_t { 1 } << 30;
};

// The helper is miniaturas-metafile in the running executable's folder, unless the environment
// variable MINIATURAS_METAFILE_HELPER names another. Every failure throws EInvalidGraphic:
// "Invalid WMF file[: reason]" when the data is rejected, "WMF conversion failed: ..." when the
// helper crashes, hangs or answers nonsense (EMF likewise).
SvgResult ConvertToSvg(std::string_view bytes, MetafileKind kind);
SvgResult ConvertToSvg(std::string_view bytes, MetafileKind kind, const HelperLimits& limits);

} // namespace platform::metafile
