#include "engine/math/types.h"
