#pragma once

// The values the options dialog edits: a copy of the settings it owns and of
// the lists, checked as a whole before anything goes back to the settings.

#include "browser/settings/Proxies.h"

#include <QList>
#include <QString>
#include <QStringList>

class TXIniClass;

// One problem found by Validate: the page and the control that hold the value.
struct TOptionsError {
    QString Page;
    QString Control;
    QString Message;

    friend bool operator==(const TOptionsError&, const TOptionsError&) = default;
};

class TOptionsData {
public:
    // Every scalar setting, named like its key; only OwnedKeys() go back.
#define KIVO_BOOL(section, key, def) bool key = def;
#define KIVO_INT(section, key, def) int key = def;
#define KIVO_INT_IN(section, key, def, lowest, highest) int key = def;
#define KIVO_TEXT(section, key, def) QString key;
#define KIVO_TEXT_FN(section, key, function) QString key;
#define KIVO_LINES(section, key, def) QString key;
#include "browser/settings/XIniKeys.def"

    QStringList TranslationNames;
    QStringList TranslationURLs;
    QStringList SearchNames;
    QStringList SearchURLs;
    QStringList NewsNames;
    QStringList NewsURLs;
    QStringList BlockedURLs;
    // The alias lines split at their first "=".
    QStringList AliasNames;
    QStringList AliasAddresses;
    TProxiesDataArray Proxies;

    static TOptionsData FromSettings(const TXIniClass& settings, const TProxiesDataArray& proxies);
    // Copies back the owned keys and the lists; everything else stays.
    void ToSettings(TXIniClass& settings, TProxiesDataArray& proxies) const;
    // Every problem, in the order of the pages; empty when all values may be
    // stored. Folders equal to those of `opened` (the values the dialog was
    // opened with) are not looked for, so a folder gone since does not block OK.
    QList<TOptionsError> Validate(const TOptionsData* opened = nullptr) const;

    // The keys of the setting file that the dialog edits.
    static const QStringList& OwnedKeys();
    // The translation choices as stored in "TranslationDefault".
    static const QStringList& TranslationDefaults();
};
