/*
 * Builds change listeners and passes a table's changes to them: listen and unlisten keep the list
 * and the single cell taker, and tellChange tells each listener's begin at the first real change
 * of an open transaction. closeTransaction tells end when the outermost transaction closes.
 */
#include "table/tablechange.h"

#include <algorithm>
#include <memory>

ChangeListener eachChange(std::function<void(const TableChange&)> told)
{
    ChangeListener listener;
    listener.change = std::move(told);
    return listener;
}

ChangeListener onePerTransaction(std::function<void(const TableChange&)> told)
{
    struct State {
        std::function<void(const TableChange&)> told;
        bool inTransaction = false;
    };
    // Shared so that all three functions see one flag, which mutes single changes between begin
    // and end.
    auto state = std::make_shared<State>(State{std::move(told)});
    ChangeListener listener;
    listener.begin = [state] { state->inTransaction = true; };
    listener.change = [state](const TableChange& change) {
        if (!state->inTransaction)
            state->told(change);
    };
    // A transaction is told only when it changed something.
    listener.end = [state] {
        state->inTransaction = false;
        state->told({TableChange::Kind::TableReplaced, 0, 0, 0});
    };
    return listener;
}

int ChangeStream::listen(ChangeListener listener)
{
    if (listener.cellChanging && cellTaker_)
        return 0;
    const int id = nextId_++;
    if (listener.cellChanging) {
        cellTaker_ = listener.cellChanging;
        cellTakerId_ = id;
    }
    // This gives the listener a begin before the end it will be told when the transaction closes.
    if (begun_ && listener.begin)
        listener.begin();
    listeners_.emplace_back(id, std::move(listener));
    return id;
}

void ChangeStream::unlisten(int id)
{
    if (id == cellTakerId_) {
        cellTaker_ = nullptr;
        cellTakerId_ = 0;
    }
    std::erase_if(listeners_, [id](const auto& entry) { return entry.first == id; });
}

// A listener may stop listening while it is told, so the list is walked by index.
void ChangeStream::tell(void (*what)(const ChangeListener&))
{
    for (std::size_t i = 0; i < listeners_.size(); ++i)
        what(listeners_[i].second);
}

void ChangeStream::tellChange(const TableChange& change)
{
    if (changesNothing(change))
        return;
    // Begin waits for the first change that alters something, so an empty transaction tells
    // nothing.
    if (depth_ > 0 && !begun_) {
        begun_ = true;
        tell([](const ChangeListener& l) {
            if (l.begin)
                l.begin();
        });
    }
    for (std::size_t i = 0; i < listeners_.size(); ++i) {
        if (const auto& told = listeners_[i].second.change)
            told(change);
    }
}

void ChangeStream::closeTransaction()
{
    // With nesting, open, open, change, close leaves depth at 1 and returns here; the second close
    // tells end.
    if (--depth_ > 0 || !begun_)
        return;
    begun_ = false;
    tell([](const ChangeListener& l) {
        if (l.end)
            l.end();
    });
}
