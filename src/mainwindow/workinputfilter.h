#pragma once

#include <QObject>

class QWidget;

// While long work may be cancelled the window keeps handling events, so that it paints and the
// Cancel button answers; every other click, key or wheel turn of the program is dropped, so
// that nothing else starts or changes meanwhile.
class WorkInputFilter : public QObject {
  public:
    explicit WorkInputFilter(QWidget* cancel);
    ~WorkInputFilter() override;
    WorkInputFilter(const WorkInputFilter&) = delete;
    WorkInputFilter& operator=(const WorkInputFilter&) = delete;

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    QWidget* cancel_;
};
