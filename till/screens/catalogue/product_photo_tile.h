#pragma once

#include <QAbstractButton>
#include <QImage>

// The square photo frame of the product form: the photo scaled to cover the frame, or an
// add-photo glyph on `surfaceAlt` when there is none. Clicking it asks for a photo.
class PhotoTile : public QAbstractButton {
  Q_OBJECT
 public:
  explicit PhotoTile(int side = 96, QWidget* parent = nullptr);

  // A null image shows the placeholder.
  void setImage(const QImage& image);
  bool showsPhoto() const { return !image_.isNull(); }
  QSize sizeHint() const override { return {side_, side_}; }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  int side_;
  QImage image_;
};
