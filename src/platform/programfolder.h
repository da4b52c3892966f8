#pragma once

#include <filesystem>

// Where the program keeps its own files: $XDG_DATA_HOME/Kavrin Program Files/QeL Desktop,
// with XDG_DATA_HOME defaulting to ~/.local/share.
std::filesystem::path programFolder();

// Paths under the program folder used by several subsystems.
std::filesystem::path systemFolder();       // System/
std::filesystem::path tempFolder();         // System/Temp/
std::filesystem::path databaseFolder();     // System/Qel/
std::filesystem::path customButtonFolder(); // System/Custom/
std::filesystem::path settingsFilePath();   // System/0.dat
std::filesystem::path workFilePath();       // System/Temp/1~.000
