#pragma once

// The guard lives in common/, shared with KivoFTP.
#include "common/ExceptionReport.h"
