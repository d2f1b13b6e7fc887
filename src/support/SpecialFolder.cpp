#include "support/SpecialFolder.h"
