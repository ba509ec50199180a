// A core file that reaches up into the controls.
#include "Controls.h"
#include "Lists.h"
