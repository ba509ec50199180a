#pragma once
// A controls header, including downward.
#include "Lists.h"
