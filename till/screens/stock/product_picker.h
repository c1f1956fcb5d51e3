#pragma once

#include <QCoro/QCoroTask>
#include <QWidget>

#include "models/models.h"
#include "models/product_search_index.h"

class AppState;
class QLabel;
class QLineEdit;
class QVBoxLayout;
class ScanCatcher;

// Finds a product with tracked stock for the stock screens: by a scanner burst anywhere in the
// screen's window, by a barcode typed and entered, or by part of its name or barcode picked from
// the matches shown under the field. Scanned and entered codes go through the backend's barcode
// lookup; name searches run over the catalogue loaded when the picker is made.
//
// objectNames: "pickerSearchField", one "pickerMatch" button per match, "pickerStatus".
class ProductPicker : public QWidget {
  Q_OBJECT
 public:
  static constexpr int kMostMatches = 6;

  // `screen` is the screen whose window the scanner is heard in.
  ProductPicker(AppState& state, QWidget* screen, QWidget* parent = nullptr);

  const orvanta::ProductSearchIndex& catalogue() const { return catalogue_; }
  QLineEdit* searchField() const { return search_; }
  // A line under the field for the screen's own news ("Milk added."); empty hides it.
  void setStatus(const QString& text);

  QCoro::Task<> _loadCatalogue();
  QCoro::Task<> _lookUp(QString code);

 signals:
  // `byCode`: the product came by a scan or an entered barcode, not picked from the matches.
  void picked(const Product& product, bool byCode);

 private:
  QCoro::Task<> _submit();
  void _take(const Product& product, bool byCode);
  void _redrawMatches();
  QList<const Product*> _matches() const;

  AppState& state_;
  orvanta::ProductSearchIndex catalogue_;
  ScanCatcher* scanner_;
  QLineEdit* search_;
  QVBoxLayout* matches_;
  QLabel* status_;
};
