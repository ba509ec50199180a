// The strip includes downward only.
#include "Controls.h"
