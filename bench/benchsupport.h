#pragma once

#include <QApplication>
#include <QTemporaryDir>

#include <cstddef>
#include <memory>
#include <string>

class CellStore;
class List;

// Bytes the heap has handed out and not taken back, chunk headers included. Unlike the
// resident size it does not depend on what earlier work left in the allocator's free lists.
std::size_t heapBytesInUse();

// Fills every cell of `store` with an 8-character text, `records` records by `columns` columns.
void fillTable(CellStore& store, int records, int columns);

// An 8-character text that differs from cell to cell.
std::string cellText(int record, int column);

// A grid of `width` x `height` pixels holding `records` x `columns` cells of 8-character
// texts, its columns 100 pixels wide and added through the grid so its editors follow.
std::unique_ptr<List> makeFilledGrid(int records, int columns, int width, int height);

// The application for a widget benchmark: off screen unless a platform is asked for, and with
// settings in a folder of its own so a run never reads or writes the user's.
class BenchApplication {
  public:
    BenchApplication(int& argc, char** argv);

  private:
    QTemporaryDir dataHome;
    std::unique_ptr<QApplication> app;
};

// Runs the benchmarks the command line picks, after the application has taken its own arguments;
// 1 for an argument neither knows.
int runBenchmarks(int& argc, char** argv);
