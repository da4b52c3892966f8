#pragma once

#include <QString>

#include <functional>

class frmItems;
class Prompts;
class RecoveryKeeper;

// The program from its launch to its end: the program folders, the settings, the main
// window with its recovery keeper, and `fileToOpen` (given on the command line; empty for
// none) opened once the window shows. `made` is told of the window and keeper once they
// exist, before the window shows (the prompts' parent is set there). Returns the exit code.
int runProgram(Prompts& prompts, const QString& fileToOpen,
               const std::function<void(frmItems&, RecoveryKeeper&)>& made);
