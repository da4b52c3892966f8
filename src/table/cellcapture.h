#pragma once

#include "table/cellpatch.h"

#include <cstddef>
#include <cstdint>
#include <vector>

class CellStore;
struct TableChange;

// Keeps the cells of a store that change from now until it ends in `into`, each as it was
// before its first change, so that CellStore::swapCells can put them back; at its end the
// cells that are back as they were are dropped. Past `limit` bytes, or when records or
// columns are inserted, removed or moved meanwhile, it lets all of them go (into.complete() is
// false). It listens to the store's change stream, which hands it each cell before it changes.
// One capture at a time: one opened while another is open keeps nothing and leaves `into` alone.
class CellCapture {
  public:
    CellCapture(CellStore& store, CellPatch& into, std::size_t limit = CellPatch::NoLimit);
    ~CellCapture();
    CellCapture(const CellCapture&) = delete;
    CellCapture& operator=(const CellCapture&) = delete;

  private:
    void keep(int record, int column, const CellView& old);
    void follow(const TableChange& change);
    void letGo();
    void dropUnchanged();

    CellStore& store_;
    CellPatch* patch_ = nullptr;
    int listener_ = 0;
    std::vector<std::uint32_t> seen_; // the columns already kept, per record
    bool changedAgain_ = false;       // a kept cell changed again, and may be back as it was
    std::size_t limit_ = CellPatch::NoLimit;
};
