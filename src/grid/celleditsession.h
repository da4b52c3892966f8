#pragma once

#include "undo/history.h"

#include <QString>

#include <optional>

// The cell edit under way in the grid's editors: the text the cell held when its editor was
// entered, where the first change was typed, and whether a key that may change the text was
// pressed and waits for that change.
class CellEditSession {
  public:
    const QString& before() const { return before_; }
    void setBefore(const QString& text) { before_ = text; }

    bool keyPending() const { return keyPending_; }
    void setKeyPending(bool pending) { keyPending_ = pending; }

    // A change was typed and its place noted: the edit waits to become a step of the history.
    bool hasChange() const { return changedAt_.has_value(); }
    const std::optional<undo::Target>& changedAt() const { return changedAt_; }
    void noteChangeAt(int record, int column) { changedAt_ = undo::Target{record, column}; }
    void forgetChange() { changedAt_.reset(); }

    // The noted place when it is a cell of a table (record and column from 1).
    std::optional<undo::Target> changedCell() const
    {
        if (!changedAt_ || changedAt_->record < 1 || changedAt_->column < 1)
            return std::nullopt;
        return changedAt_;
    }

  private:
    QString before_;
    std::optional<undo::Target> changedAt_;
    bool keyPending_ = false;
};
