#pragma once

#include "grid/changestatuslabel.h"
#include "grid/list.h"
#include "grid/listhost.h"
#include "platform/scriptedprompts.h"

#include <QObject>
#include <QStringList>

#include <functional>
#include <ostream>
#include <type_traits>

// A name the tests read (and some set) that stands for state the grid keeps itself.
template <typename T> class GridAlias {
  public:
    explicit GridAlias(std::function<T()> read, std::function<void(T)> write = {})
        : read_(std::move(read)), write_(std::move(write))
    {
    }
    GridAlias(const GridAlias&) = delete;
    operator T() const { return read_(); }
    GridAlias& operator=(T value)
    {
        write_(value);
        return *this;
    }
    bool isEmpty() const { return read_().isEmpty(); }
    template <typename U> friend bool operator==(const GridAlias& alias, const U& value)
    {
        return alias.read_() == T(value);
    }
    friend void PrintTo(const GridAlias& alias, std::ostream* os)
    {
        if constexpr (std::is_same_v<T, QString>)
            *os << '"' << alias.read_().toStdString() << '"';
        else
            *os << alias.read_();
    }

  private:
    std::function<T()> read_;
    std::function<void(T)> write_;
};

// A host that records the grid's calls and keeps the fields the main window keeps. Like the
// main window it lets its grid record edits (off while `customizeVisible`, as when the button
// designer is shown) and passes the grid's clicks to the Delete Selection window while
// `deleteSelectionVisible`.
class FakeHost : public ListHost {
  public:
    List* grid = nullptr;
    QStringList calls;
    QString ActiveColumn = "1";
    // The change state of a grid not (yet) watched; a watched grid's document replaces it.
    TableDocument spareDocument;
    ChangeStatusLabel lblChangeStatus{spareDocument};
    QString findText;
    bool exact = false, deleteSelectionVisible = false;
    Cell shownCell;
    ScriptedPrompts scripted;

    // The grid's cell edit session under the names of the main window's text fields.
    GridAlias<QString> cellChange{[this] {
        const auto& at = session().changedAt();
        return at ? QString::number(at->record) : QString();
    }};
    GridAlias<QString> cellChangeToolTip{[this] {
        const auto& at = session().changedAt();
        return at ? QString::number(at->column) : QString();
    }};
    GridAlias<QString> cellBeforeChange{[this] { return session().before(); }};
    GridAlias<bool> pending{[this] { return session().keyPending(); }};
    GridAlias<bool> customizeVisible{[this] { return grid != nullptr && !grid->recordsEdits(); },
                                     [this](bool shown) { grid->setRecordsEdits(!shown); }};

    // The host's main grid; its store's change reports mark the table changed, as in the
    // main window.
    void watch(List* g)
    {
        grid = g;
        g->setRecordsEdits(true);
        g->document().setChanged(spareDocument.isChanged());
        lblChangeStatus.show(g->document());
        g->store().listen(onePerTransaction([this](const TableChange&) { lblChangeStatus = "1"; }));
        QObject::connect(g, &List::selectionClicked, [this] {
            if (deleteSelectionVisible)
                calls << "SELECTIONS";
        });
    }

    List* mainGrid() override { return grid; }
    Prompts& prompts() override { return scripted; }
    void cellEdited(const CellEdit& e) override
    {
        calls << QString("PAMTITEXTCHANEUNDO %1,%2 %3>%4").arg(e.record).arg(e.column).arg(e.before, e.after);
    }
    void activeColumnChanged(int column) override { ActiveColumn = QString::number(column); }
    void PamtiSirinuColone() override { calls << QString("PamtiSirinuColone %1").arg(widthOfActive()); }
    void PamtiSirinuColone2() override { calls << QString("PamtiSirinuColone2 %1").arg(widthOfActive()); }
    void showCurrentCell(const Cell& cell) override { shownCell = cell; }
    FindBoxRule findBox() const override { return {exact, findText.toStdString()}; }
    bool recordsAllowed = true;
    bool mayAddRecord() override
    {
        calls << "mayAddRecord";
        return recordsAllowed;
    }
    void showWorkProgress(const QString& caption, qint64 done, qint64 total) override
    {
        calls << QString("showWorkProgress %1 %2/%3").arg(caption).arg(done).arg(total);
    }

  private:
    const CellEditSession& session() const
    {
        static const CellEditSession none;
        return grid != nullptr ? grid->editSession() : none;
    }
    int widthOfActive()
    {
        grid->Columnumber();
        return grid->GetWidthColumn(ActiveColumn.toInt());
    }
};
