#pragma once

// The download-control options of a page: one bit per option, with the bit
// values the stored settings and the page options dialog use.

#include "browser/pages/engine/WebView.h"

#include <QtGlobal>

#include <span>

class TXIniClass;

using TDownloadOptions = quint32;

namespace DownloadOption {
constexpr TDownloadOptions DLIMAGES = 1;
constexpr TDownloadOptions VIDEOS = 2;
constexpr TDownloadOptions BGSOUNDS = 4;
constexpr TDownloadOptions NO_SCRIPTS = 8;
constexpr TDownloadOptions NO_JAVA = 16;
constexpr TDownloadOptions NO_RUNACTIVEXCTLS = 32;
constexpr TDownloadOptions NO_DLACTIVEXCTLS = 64;
constexpr TDownloadOptions DOWNLOADONLY = 128;
constexpr TDownloadOptions NO_FRAMEDOWNLOAD = 256;
constexpr TDownloadOptions RESYNCHRONIZE = 512;
constexpr TDownloadOptions PRAGMA_NO_CACHE = 1024;
constexpr TDownloadOptions NO_BEHAVIORS = 2048;
constexpr TDownloadOptions NO_METACHARSET = 4096;
constexpr TDownloadOptions URL_ENCODING_DISABLE_UTF8 = 8192;
constexpr TDownloadOptions FORCEOFFLINE = 32768;
constexpr TDownloadOptions NO_CLIENTPULL = 65536;
constexpr TDownloadOptions SILENT = 131072;
}  // namespace DownloadOption

// One option with its key in section "IEOptions".
struct TDownloadOptionKey {
    TDownloadOptions Bit;
    const char* Key;
    // The engine has something that does what the option asks.
    bool HasEffect;
};

class TDownloadOptionSet {
public:
    // Every option, in the order of the keys.
    static std::span<const TDownloadOptionKey> Keys();
    static TDownloadOptions FromSettings(const TXIniClass& settings);
    static void ToSettings(TDownloadOptions options, TXIniClass& settings);
    // What the engine makes of the options and of the "no scroll bars" flag.
    static TPageOptions PageOptions(TDownloadOptions options, bool noScrollbars);
};
