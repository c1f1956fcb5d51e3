#pragma once

#include <QObject>
#include <QPointer>

class QWidget;

// Keeps `overlay` laid over the bottom of `anchor` (the overlay becomes a child of the anchor's
// parent): as wide as the anchor, as tall as the overlay asks for at that width, its bottom edge
// on the anchor's, or its top on the anchor's top when the anchor is the shorter. It takes no
// room of its own, so what is laid out below the anchor stays where it is when the overlay
// shows. It follows the anchor as it moves or resizes; call place() after changing what the
// overlay shows. Owned by the overlay.
class OverlayPin : public QObject {
 public:
  OverlayPin(QWidget* overlay, QWidget* anchor);

  void place();

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  QPointer<QWidget> overlay_;
  QPointer<QWidget> anchor_;
};
