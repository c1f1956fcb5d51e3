#pragma once

#include <QPointer>
#include <QWidget>

class QHBoxLayout;
class QLabel;

// The title block at the top of a screen: title (20 px, weight 600) with the subtitle in
// `textMuted` below it, and an optional action widget top-right. Leaves 20 px below itself.
// Children: "pageTitle", "pageSubtitle".
class PageHeader : public QWidget {
  Q_OBJECT
 public:
  explicit PageHeader(const QString& title, const QString& subtitle = {}, QWidget* action = nullptr,
                      QWidget* parent = nullptr);

  void setTitle(const QString& title);
  void setSubtitle(const QString& subtitle);
  // Replaces the action (the old one is deleted); nullptr removes it.
  void setAction(QWidget* action);
  QWidget* action() const { return action_; }

 private:
  QLabel* title_;
  QLabel* subtitle_;
  QHBoxLayout* row_;
  QPointer<QWidget> action_;
};
