#include "grid/list.h"

void List::adoptTable(CellStore&& table)
{
    ClearEntireList();
    store_ = std::move(table);
    forgetFile();
    iSelected = 1;
    TopOffset = 0;
    // The columns came with the table; the editors follow them.
    syncEditors();
    refillEditors();
    FitCounterWidth();
    RenderAll();
    LayoutHeaders();
    dataAreaResized();
}
