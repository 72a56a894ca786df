#pragma once

// The settings the main window and the page list read, with their defaults.
// LoadSettings fills this from the settings model TXIniClass and SaveSettings
// writes it back (see TMainForm::LoadSettings); until the model is wired every
// field keeps its default.

#include <QString>
#include <QStringList>

struct TShellSettings {
    // Pages and tabs
    bool OpenInNewWindow = true;
    bool UseTabs = true;
    int UseTabButtons = 0;
    int TabCaptionSize = 32;
    bool EnableMaxOpenPages = false;
    int MaxOpenPages = 10;
    int RestoreOpenSites = 4;
    QStringList LastURLs;  // the pages open at the last exit
    bool UseInternalFTP = false;
    bool BlockURLs = true;
    bool SaveOpenLinksOften = true;
    int MemMan = 2;

    // Status log
    bool ShowStatusPageControl = false;
    bool DisableAllStatusInformation = false;
    bool ExceptionBeep = false;
    bool ShowLogOnException = false;
    bool Verbose = false;
    bool SaveLog = false;
    QString StatusFontName = QStringLiteral("Courier New");
    int StatusFontSize = 8;

    // Window
    bool AskForClose = false;
    bool StartMaximized = true;
    int FormLeft = 0;
    int FormTop = 0;
    int FormWidth = 0;
    int FormHeight = 0;
    bool FirstRun = true;
    QString UseLanguage = QStringLiteral("Deutsch (German)");
};
