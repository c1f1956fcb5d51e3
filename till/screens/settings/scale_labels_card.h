#pragma once

// The "Scale labels" settings card: the layouts of the labels the shop's scales print, one row
// each (prefix, item digits, value digits, weight or price, value check digit) with an example
// code under it, or what is wrong with the layout. Changes go into the settings form; "Save
// settings" sends them.
//
// objectNames: "scaleLabelsCard"; per layout a "scaleLayoutRow" holding "scalePrefixBox",
// "scaleItemDigitsBox", "scaleValueDigitsBox", "scaleValueKindBox", "scaleCheckDigitBox",
// "removeScaleLayoutButton" and the line "scaleLayoutExample"; the button "addScaleLayoutButton".

#include <QList>
#include <QString>
#include <vector>

#include <orvanta/scale_label.h>

#include "widgets/section_card.h"

class QLabel;
class QVBoxLayout;

class ScaleLabelsCard : public SectionCard {
  Q_OBJECT
 public:
  // `layouts` is the form's list, changed in place; `currencySymbol` prices the examples.
  ScaleLabelsCard(std::vector<orvanta::ScaleLabelLayout>& layouts, QString currencySymbol,
                  QWidget* parent = nullptr);

 Q_SIGNALS:
  void edited();

 private:
  void _rebuild();
  void _redrawExamples();

  std::vector<orvanta::ScaleLabelLayout>& layouts_;
  QString symbol_;
  QVBoxLayout* rows_ = nullptr;
  QList<QLabel*> examples_;  // one for each layout, in order
};

// The line under a layout: its example code and what the code reads as, or the layout's fault.
QString scaleLayoutExample(const std::vector<orvanta::ScaleLabelLayout>& layouts, std::size_t index,
                           const QString& currencySymbol);
