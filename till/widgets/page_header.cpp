/*
 * Lays out a title above its subtitle, with an optional action widget to their right. The labels
 * live as long as the header, while the action can be swapped through setAction, which the
 * constructor also uses. An empty subtitle is hidden so that it takes no room.
 */
#include "widgets/page_header.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

PageHeader::PageHeader(const QString& title, const QString& subtitle, QWidget* action,
                       QWidget* parent)
    : QWidget(parent),
      title_(new QLabel(title)),
      subtitle_(new QLabel(subtitle)),
      row_(new QHBoxLayout(this)) {
  setObjectName(QStringLiteral("pageHeader"));
  title_->setObjectName(QStringLiteral("pageTitle"));
  title_->setProperty("role", QStringLiteral("title"));
  title_->setTextFormat(Qt::PlainText);
  subtitle_->setObjectName(QStringLiteral("pageSubtitle"));
  subtitle_->setProperty("role", QStringLiteral("muted"));
  subtitle_->setTextFormat(Qt::PlainText);
  subtitle_->setWordWrap(true);
  subtitle_->setVisible(!subtitle.isEmpty());

  auto* texts = new QVBoxLayout;
  texts->setContentsMargins(0, 0, 0, 0);
  texts->setSpacing(4);
  texts->addWidget(title_);
  texts->addWidget(subtitle_);

  row_->setContentsMargins(0, 0, 0, 20);
  row_->setSpacing(16);
  // Stretch 1 gives the texts the spare width and pushes the action to the right edge.
  row_->addLayout(texts, 1);
  setAction(action);
}

void PageHeader::setTitle(const QString& title) {
  title_->setText(title);
}

void PageHeader::setSubtitle(const QString& subtitle) {
  subtitle_->setText(subtitle);
  subtitle_->setVisible(!subtitle.isEmpty());
}

void PageHeader::setAction(QWidget* action) {
  // Without this check, passing the current action again would delete it and then add a dangling
  // pointer.
  if (action_ == action) return;
  delete action_;
  action_ = action;
  if (action_) row_->addWidget(action_, 0, Qt::AlignTop);
}
