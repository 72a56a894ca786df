#pragma once

// Where the browser's setting files live, and the move of setting files that
// older versions left elsewhere. The application-data folder is the user's
// configuration folder ($XDG_CONFIG_HOME, usually ~/.config).

#include <QString>

#include <functional>

class TSettingsPaths {
public:
    // Shows an error message box; without one, the message is only logged.
    using TErrorBox = std::function<void(const QString& text)>;

    static QString GetPersonalFolder();
    // Full path of KivoBrowser.ini; creates the folders (owner-only) when
    // missing. An old "KivoBrowser.Settings" beside it becomes KivoBrowser.ini
    // when that does not exist yet, and is deleted otherwise.
    static QString GetSettingsFile(const TErrorBox& errorBox = {});
    // Full path of KivoToolbars.ini; deletes the toolbar files of old versions.
    static QString GetKivoToolbarSettingsFile(const TErrorBox& errorBox = {});
    // The settings file of the oldest versions: <application data>/KivoBrowser/KivoBrowser.Settings.
    static QString GetOldSettingsFile();
    // When the oldest settings file exists: copies it over KivoBrowser.ini,
    // deletes it and removes its folder.
    static void MoveSettingsFilesToNewDir(const TErrorBox& errorBox = {});
};
