#pragma once
// Converts Windows metafiles and draws them in a helper process (miniaturas-metafile), so that
// faults in the converting libraries cannot take the program down and no drawing of an
// untrusted document costs more than the helper's limits. Safe to call from any thread.

#include "metafile/HelperProtocol.h"

#include <QImage>

#include <chrono>
#include <cstddef>
#include <optional>
#include <string_view>

namespace platform::metafile {

enum class MetafileKind { Wmf, Emf };

struct MetafileAnswer {
    double width; // natural size in pixels at 96 dpi, within 1..16384
    double height;
    QImage pixels; // the piece asked for, of exactly its size; null when none was asked
};

struct HelperLimits {
    std::chrono::milliseconds wallClock { 10000 };
    unsigned long cpuSeconds = 5;
    std::size_t addressSpaceBytes = std::size_t { 1 } << 30;
};

// The helper is miniaturas-metafile in the running executable's folder, unless the environment
// variable MINIATURAS_METAFILE_HELPER names another. With a drawing the answer carries its
// pixels; one that is not Valid raises EOutOfResources. Every other failure throws EInvalidGraphic: "Invalid
// WMF file[: reason]" when the data is rejected, "WMF conversion failed: ..." when the helper crashes, hangs
// or answers anything but what was asked (EMF likewise).
MetafileAnswer ConvertMetafile(std::string_view bytes, MetafileKind kind,
    const std::optional<DrawingRequest>& drawing = std::nullopt, const HelperLimits& limits = {});

} // namespace platform::metafile
