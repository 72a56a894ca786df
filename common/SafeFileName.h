#pragma once

// Names that come from outside (a page, a server, a feed) become one safe path
// component before anything is written under them, and texts that go into
// byte-limited places are cut without breaking a character.

#include <QString>

namespace Kivo {

// The longest file name Linux file systems take, in bytes.
inline constexpr int MaxFileNameBytes = 255;

// The text cut to at most maxBytes of UTF-8, at a character boundary (never
// inside a surrogate pair).
QString CutToUtf8Bytes(const QString& text, int maxBytes);

// One safe file name for a proposed one: "/", "\" and control characters become
// "_"; format characters (direction overrides and marks, zero-width characters)
// are dropped, so the name shows as it is; blanks at both ends and leading dots
// go; at most maxBytes of UTF-8 with the extension kept where it is short. A
// result without a letter or digit, or "." and "..", gives the fallback (made
// safe the same way).
QString SafeFileName(const QString& proposed, const QString& fallback, int maxBytes = MaxFileNameBytes);

// Whether path lies inside folder once both are made absolute and cleaned
// ("..", "." and double slashes resolved; symbolic links of what exists
// followed). The folder itself is not inside.
bool IsInsideFolder(const QString& folder, const QString& path);

}  // namespace Kivo
