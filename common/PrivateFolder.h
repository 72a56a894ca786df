#pragma once

#include <QString>

namespace Kivo {

// Creates the folder and any missing parents; every folder created here is
// owner-only (0700). Folders that already exist keep their permissions.
// Returns false with a readable reason when the folder cannot be made.
bool EnsurePrivateFolder(const QString& path, QString* error = nullptr);

// The folder of the settings shared by both programs:
// $XDG_CONFIG_HOME/Larkwood/KivoBrowser (created owner-only when missing).
QString SettingsFolder();

// The main setting file of both programs, inside SettingsFolder().
QString MainSettingFileName();

}  // namespace Kivo
