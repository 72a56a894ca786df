/*
 * Carries the page options between three forms: bool fields in section "IEOptions" of the
 * settings, one bit mask, and the engine's TPageOptions. The kKeys table ties each bit to its
 * settings key and is walked in both directions, so a new option needs a row there to be loaded or
 * stored. PageOptions reads just the bits whose rows have HasEffect set.
 */
#include "browser/pages/DownloadOptions.h"

#include "browser/settings/XIniClass.h"

#include <QLatin1String>

namespace {

using namespace DownloadOption;

// clang-format off
constexpr TDownloadOptionKey kKeys[] = {
    {BGSOUNDS,                  "DLCTL_BGSOUNDS",                  true},
    {DLIMAGES,                  "DLCTL_DLIMAGES",                  true},
    {DOWNLOADONLY,              "DLCTL_DOWNLOADONLY",              false},
    {FORCEOFFLINE,              "DLCTL_FORCEDOFFLINE",             true},
    {NO_BEHAVIORS,              "DLCTL_NO_BEHAVIORS",              false},
    {NO_CLIENTPULL,             "DLCTL_NO_CLIENTPULL",             false},
    {NO_DLACTIVEXCTLS,          "DLCTL_NO_DLACTIVEXCTLS",          false},
    {NO_FRAMEDOWNLOAD,          "DLCTL_NO_FRAMEDOWNLOAD",          true},
    {NO_JAVA,                   "DLCTL_NO_JAVA",                   false},
    {NO_METACHARSET,            "DLCTL_NO_METACHARSET",            false},
    {NO_RUNACTIVEXCTLS,         "DLCTL_NO_RUNACTIVEXCTLS",         false},
    {NO_SCRIPTS,                "DLCTL_NO_SCRIPTS",                true},
    {PRAGMA_NO_CACHE,           "DLCTL_PRAGMA_NO_CACHE",           true},
    {RESYNCHRONIZE,             "DLCTL_RESYNCHRONIZE",             true},
    {SILENT,                    "DLCTL_SILENT",                    true},
    {URL_ENCODING_DISABLE_UTF8, "DLCTL_URL_ENCODING_DISABLE_UTF8", false},
    {VIDEOS,                    "DLCTL_VIDEOS",                    true},
};
// clang-format on

bool* Field(TXIniClass& settings, const char* key)
{
    // The returned pointer leads into the given settings object and is valid no longer than that
    // object.
    for (const TXIniKey& entry : TXIniClass::Keys()) {
        if (entry.Kind == TXIniKey::Bool && qstrcmp(entry.Section, "IEOptions") == 0 && qstrcmp(entry.Name, key) == 0)
            return &(settings.*entry.BoolField);
    }
    // Both callers test for null: FromSettings then leaves the bit clear and ToSettings skips the
    // row.
    return nullptr;
}

}  // namespace

std::span<const TDownloadOptionKey> TDownloadOptionSet::Keys()
{
    return kKeys;
}

TDownloadOptions TDownloadOptionSet::FromSettings(const TXIniClass& settings)
{
    TDownloadOptions options = 0;
    for (const TDownloadOptionKey& key : kKeys) {
        // The cast lets Field serve both directions; nothing is written here. With just
        // DLCTL_DLIMAGES and DLCTL_VIDEOS true, the mask becomes 1 | 2 = 3.
        if (const bool* field = Field(const_cast<TXIniClass&>(settings), key.Key); field && *field)
            options |= key.Bit;
    }
    return options;
}

void TDownloadOptionSet::ToSettings(TDownloadOptions options, TXIniClass& settings)
{
    // A clear bit stores false, so the mask replaces the old choices instead of adding to them.
    for (const TDownloadOptionKey& key : kKeys) {
        if (bool* field = Field(settings, key.Key))
            *field = (options & key.Bit) != 0;
    }
}

TPageOptions TDownloadOptionSet::PageOptions(TDownloadOptions options, bool noScrollbars)
{
    TPageOptions page;
    page.LoadImages = options & DLIMAGES;
    // The NO_ bits forbid, so they are inverted: mask 0 runs scripts and loads frames, yet loads
    // no images.
    page.RunScripts = !(options & NO_SCRIPTS);
    page.PlaySounds = options & BGSOUNDS;
    page.PlayVideos = options & VIDEOS;
    page.LoadFrames = !(options & NO_FRAMEDOWNLOAD);
    page.Offline = options & FORCEOFFLINE;
    page.NoCache = options & (RESYNCHRONIZE | PRAGMA_NO_CACHE);
    page.Silent = options & SILENT;
    page.ShowScrollBars = !noScrollbars;
    return page;
}
