#pragma once

// Site groups as the main window holds them, and the line form shared by the
// section "Groups" of the setting file and by group files.

#include <QList>
#include <QString>

struct TGroupURLList {
    QString Title;  // page title when the page was added
    QString URL;    // address that is opened

    friend bool operator==(const TGroupURLList&, const TGroupURLList&) = default;
};

using TGroupURLListArray = QList<TGroupURLList>;

struct TGroupData {
    QString Name;
    bool CloseAll = false;  // close the open pages before the group opens
    TGroupURLListArray URLs;

    // Name "|||" ("1" or "0") "|||" then Title "|||" URL "|||" for each page.
    QString ToLine() const;
    static TGroupData FromLine(const QString& line);

    friend bool operator==(const TGroupData&, const TGroupData&) = default;
};

using TGroupDataArray = QList<TGroupData>;
