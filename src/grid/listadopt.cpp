#include "grid/list.h"

void List::adoptTable(CellStore&& table)
{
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
