#pragma once

#include <QFrame>

class QVBoxLayout;

// A bordered `surface` panel with rounded corners. Put content into bodyLayout(); the inner
// spacing is 20 on screens and 16 for small stat cards.
class SectionCard : public QFrame {
  Q_OBJECT
 public:
  explicit SectionCard(QWidget* child = nullptr, int padding = 20, QWidget* parent = nullptr);
  explicit SectionCard(int padding, QWidget* parent = nullptr)
      : SectionCard(nullptr, padding, parent) {}

  QVBoxLayout* bodyLayout() const { return body_; }

 private:
  QVBoxLayout* body_;
};
