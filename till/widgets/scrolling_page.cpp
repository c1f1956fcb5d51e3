/*
 * Builds a scroll area that fills the screen widget and hands back the inner page's layout. The
 * screen must not already have a layout.
 */
#include "widgets/scrolling_page.h"

#include <QFrame>
#include <QScrollArea>
#include <QVBoxLayout>
#include <QWidget>

QVBoxLayout* scrollingPage(QWidget* screen) {
  auto* outer = new QVBoxLayout(screen);
  outer->setContentsMargins(0, 0, 0, 0);
  auto* scroll = new QScrollArea;
  // The page follows the viewport's width instead of keeping its own size.
  scroll->setWidgetResizable(true);
  scroll->setFrameShape(QFrame::NoFrame);
  auto* page = new QWidget;
  auto* layout = new QVBoxLayout(page);
  layout->setContentsMargins(24, 24, 24, 24);
  layout->setSpacing(16);
  scroll->setWidget(page);
  outer->addWidget(scroll);
  return layout;
}
