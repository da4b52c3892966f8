#include "grid/list.h"

void List::adoptTable(CellStore&& table)
{
    const CellStore::Batch batch(store_); // one transaction: the old table out, the new one in
    ClearEntireList();
    store_ = std::move(table);
    forgetFile();
    iSelected = 1;
    TopOffset = 0;
    showWholeTable();
}

void List::showWholeTable()
{
    syncEditors();
    refillEditors();
    FitCounterWidth();
    RenderAll();
    LayoutHeaders();
    dataAreaResized();
}
