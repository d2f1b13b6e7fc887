#include "support/Hooks.h"
