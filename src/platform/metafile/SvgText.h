#pragma once
// Text that goes into an SVG document, made safe for XML whatever bytes a metafile holds.

#include <string>
#include <string_view>

namespace platform::metafile {

// A metafile's 8-bit text (Windows-1252, the ANSI code page) as UTF-8 character data: markup
// characters become entities, and characters XML does not allow, U+FFFD.
std::string XmlTextFromAnsi(std::string_view text);

// The document with every byte sequence that is not UTF-8, and every control character XML does
// not allow, replaced by U+FFFD: a converter may pass such bytes on from the metafile.
std::string WithValidCharacters(std::string_view document);

// The document with every font-size attribute that is zero or not a number set to defaultSize,
// and a negative one to its magnitude (a metafile's negative font height is a character height).
// A size of zero would make Qt warn on every text drawn.
std::string WithPositiveFontSizes(std::string_view document, double defaultSize);

} // namespace platform::metafile
