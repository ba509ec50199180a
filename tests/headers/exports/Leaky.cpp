// A library that exports what the export check must find: a private header's class and a codec,
// beside one function of its API that the check must leave alone.
#include "Leaky_p.h"

namespace platform {

void TLeaky::Touch() { }

void Fine() { }

namespace codecs {
void Decode() { }
} // namespace codecs

} // namespace platform
