#include "acquisition/PollEngine.h"
