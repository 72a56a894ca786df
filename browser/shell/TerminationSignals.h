#pragma once

// The signal watcher lives in common/, shared with KivoFTP.
#include "common/TerminationSignals.h"
