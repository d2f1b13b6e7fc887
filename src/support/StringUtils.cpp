#include "support/StringUtils.h"
