#include "support/ExecApp.h"
