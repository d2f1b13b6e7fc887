#include "support/Path.h"
