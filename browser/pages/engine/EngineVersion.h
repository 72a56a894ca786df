#pragma once

#include <QString>

// The web engine and its Chromium version, e.g. "Qt WebEngine 6.4.2 (Chromium 102.0.5005.177)".
QString EngineVersionText();
