#pragma once

#include <QPointer>
#include <QScrollArea>

// The cart's lines, scrolling on their own so that under a long cart the totals and Charge stay
// in view. It asks for about one line and grows into the room the panel has, up to all of them
// (the panel gives it the stretch); stacked on a page that scrolls as a whole, it shows them all.
class CartLinesScroll : public QScrollArea {
 public:
  static constexpr int kSqueezedHeight = 44;

  explicit CartLinesScroll(QWidget* parent = nullptr);

  // Keeps `line` in view as the lines are laid out.
  void showLine(QWidget* line);
  void setKeepAll(bool keepAll);
  // Follows the lines' height.
  void fit();

  QSize sizeHint() const override;
  QSize minimumSizeHint() const override { return {0, sizeHint().height()}; }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  int allLines() const;

  bool keepAll_ = false;
  QPointer<QWidget> shown_;
};
