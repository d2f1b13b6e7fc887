#include "acquisition/MeasurementExport.h"
