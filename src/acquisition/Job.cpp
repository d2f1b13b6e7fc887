#include "acquisition/Job.h"
