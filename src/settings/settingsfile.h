#pragma once

#include "platform/programfolder.h"

#include <filesystem>
#include <string>
#include <string_view>

class SettingsStore;

// The settings file System/0.dat: 43 lines, each ended by CR LF, with the top bit of
// every byte flipped on disk.
//
//   1-5    main window state, height, width, left, top (twips)
//   6-7    tool bar shown, text bar shown (True/False)
//   8-27   the ten recent files, newest first: path, then title
//   28-32  file search window state, height, width, left, top
//   33-34  file search tool bar and text bar (kept, not used)
//   35     the general password
//   36     "1" when the database password is enabled, else "0"
//   37-41  custom buttons 1 to 5 shown on the tool bar (True/False)
//   42     the customization password
//   43     customizations locked (True/False)
//
// Booleans are read as True/False in any case or as a number (0 is false). Text is
// Windows-1252 when every character fits, otherwise UTF-8.
namespace General {

// Flips the top bit of every byte of the file, in place (its own inverse). A missing
// file is created empty; failures are ignored.
void FlipFileBytes(const std::filesystem::path& path);

// The 43 lines as they read after unflipping.
std::string settingsText(const SettingsStore& settings);
// Reads plain lines into the store; false when line 2 is no number (not a settings text).
// Reading stops at a missing line or a Boolean it cannot read; the rest keep their values.
bool readSettingsText(std::string_view text, SettingsStore& settings);

// Reads the file, flipped or plain as it is found; a missing or unreadable file leaves
// the store at its defaults. The file on disk is not changed.
void ReadSettingsFile(SettingsStore& settings, const std::filesystem::path& file = settingsFilePath());
// Replaces the file as a whole (temporary file and rename); false, with the reason, on failure.
bool WriteSettingsFile(const SettingsStore& settings, const std::filesystem::path& file = settingsFilePath(),
                       std::string* error = nullptr);

} // namespace General
