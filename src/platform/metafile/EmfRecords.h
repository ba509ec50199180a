#pragma once
// Checks of an EMF's records that libemf2svg leaves out: it trusts a record's own offsets and
// reads wherever they point.

#include <string_view>

namespace platform::metafile {

// Walks the records from the header to the end-of-file record. Throws std::runtime_error when a
// record is not a whole number of 32-bit words, runs past the end of the data, or carries a
// bitmap that lies outside it.
void CheckEmfRecords(std::string_view bytes);

} // namespace platform::metafile
