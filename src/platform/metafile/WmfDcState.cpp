#include "WmfDcState.h"

#include "MetafileHeaders.h"

#include <array>
#include <cstdint>
#include <vector>

namespace platform::metafile {
namespace {

constexpr std::uint16_t kMetaSaveDc = 0x001E;
constexpr std::uint16_t kMetaRestoreDc = 0x0127;
// The states libwmf does not carry into a saved context's copy. The background mode is left out:
// libwmf's SVG device draws every fill half transparent in the transparent mode, where GDI
// lets that mode touch only hatches, styled lines and text backgrounds.
constexpr std::uint16_t kKeptStates[] = {
    0x012E, // SETTEXTALIGN
    0x0209, // SETTEXTCOLOR
    0x0201, // SETBKCOLOR
    0x0106, // SETPOLYFILLMODE
    0x0104, // SETROP2
    0x0108, // SETTEXTCHAREXTRA
    0x020A, // SETTEXTJUSTIFICATION
};
constexpr std::size_t kRecordHeaderSize = 6; // size in 16-bit words, function
// A file of nothing but SaveDC records must not grow without bound.
constexpr std::size_t kMaxAddedBytes = std::size_t { 16 } << 20;

// The last record of each kept state, as the file gave it.
using DcState = std::array<std::string_view, std::size(kKeptStates)>;

int StateIndex(std::uint16_t function)
{
    for (std::size_t i = 0; i < std::size(kKeptStates); ++i)
        if (kKeptStates[i] == function)
            return static_cast<int>(i);
    return -1;
}

// RestoreDC's argument: a negative count of levels back, or a positive absolute level.
void Restore(std::vector<DcState>& saved, DcState& current, std::int16_t which)
{
    std::size_t levels = 0;
    if (which < 0)
        levels = static_cast<std::size_t>(-static_cast<int>(which));
    else if (which > 0 && static_cast<std::size_t>(which) <= saved.size())
        levels = saved.size() - static_cast<std::size_t>(which) + 1;
    for (; levels > 0 && !saved.empty(); --levels) {
        current = saved.back();
        saved.pop_back();
    }
}

} // namespace

std::string WithStateKeptAcrossSaves(std::string_view bytes, std::size_t headerOffset)
{
    std::string out(bytes.substr(0, headerOffset + kWmfHeaderSize));
    std::vector<DcState> saved;
    DcState current {};
    std::size_t at = headerOffset + kWmfHeaderSize, added = 0;
    while (at + kRecordHeaderSize <= bytes.size()) {
        const std::uint64_t size = std::uint64_t { ReadLe32(bytes, at) } * 2;
        if (size < kRecordHeaderSize || size > bytes.size() - at)
            break;
        const std::string_view record = bytes.substr(at, static_cast<std::size_t>(size));
        const std::uint16_t function = ReadLe16(record, 4);
        out.append(record);
        at += record.size();
        if (const int state = StateIndex(function); state >= 0) {
            current[static_cast<std::size_t>(state)] = record;
        } else if (function == kMetaRestoreDc && record.size() >= kRecordHeaderSize + 2) {
            Restore(saved, current, ReadLeInt16(record, kRecordHeaderSize));
        } else if (function == kMetaSaveDc) {
            saved.push_back(current);
            for (const std::string_view set : current)
                if (!set.empty() && added + set.size() <= kMaxAddedBytes) {
                    out.append(set);
                    added += set.size();
                }
        }
    }
    out.append(bytes.substr(at));
    // The header counts the file's size in 16-bit words.
    const std::uint64_t words = (out.size() - headerOffset) / 2;
    for (int i = 0; i < 4; ++i)
        out[headerOffset + 6 + static_cast<std::size_t>(i)] = static_cast<char>(words >> (8 * i) & 0xFF);
    return out;
}

} // namespace platform::metafile
