#pragma once

#include <QDialog>
#include <QPointer>

class ClickBarrier;

// A dialog over its window that a click outside it closes (rejects). While it is open a barrier
// dims the window behind and takes its clicks, which stands in for Qt's modality: a Qt modal
// dialog would drop those clicks before anyone sees them. open() shows it this way.
class ClickOutsideDialog : public QDialog {
  Q_OBJECT
 public:
  explicit ClickOutsideDialog(QWidget* parent = nullptr);
  ~ClickOutsideDialog() override;

  void open() override;
  void done(int result) override;

 protected:
  void showEvent(QShowEvent* event) override;

 private:
  void _removeBarrier();

  QPointer<ClickBarrier> barrier_;
};
