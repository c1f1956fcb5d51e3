#pragma once

#include <QColor>
#include <QWidget>

class QPushButton;
class QVariantAnimation;

// A small spinning progress ring. Its colour is `accent` unless set. objectName "busyRing".
class BusyRing : public QWidget {
  Q_OBJECT
 public:
  explicit BusyRing(int diameter = 18, QWidget* parent = nullptr);

  void setColor(const QColor& color);
  bool isSpinning() const;
  QSize sizeHint() const override { return {diameter_, diameter_}; }

 protected:
  void paintEvent(QPaintEvent* event) override;
  void showEvent(QShowEvent* event) override;
  void hideEvent(QHideEvent* event) override;

 private:
  int diameter_;
  QColor color_;
  int angle_ = 0;
  QVariantAnimation* spin_;
};

// Puts a button into its busy look: disabled, its text replaced by a centred BusyRing (in
// `onAccent` on a primary button). busy=false restores the text and the enabled state it had.
void setButtonBusy(QPushButton* button, bool busy);
bool isButtonBusy(const QPushButton* button);
