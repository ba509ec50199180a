// An os file that includes a codec beside it rather than below it.
#include "Decoder.h"
