/*
 * Sets up a framed panel with a vertical body layout, evenly padded and optionally holding a first
 * child.
 */
#include "widgets/section_card.h"

#include <QVBoxLayout>

SectionCard::SectionCard(QWidget* child, int padding, QWidget* parent)
    : QFrame(parent), body_(new QVBoxLayout(this)) {
  setObjectName(QStringLiteral("sectionCard"));
  body_->setContentsMargins(padding, padding, padding, padding);
  body_->setSpacing(12);
  if (child) body_->addWidget(child);
}
