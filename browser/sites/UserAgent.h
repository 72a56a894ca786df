#pragma once

// The token that announces the browser in the user agent of its pages.

#include <QString>

// "Kivo-Browser " and the program version.
QString UserAgentToken(const QString& version);

// The engine's own user agent with the token added inside its first
// parentheses: "Mozilla/5.0 (X11; Linux x86_64; Kivo-Browser 1.2.3.4) ...". An
// agent without parentheses gets them at its end.
QString UserAgentWithToken(const QString& agent, const QString& token);
