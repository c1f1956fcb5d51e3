#pragma once

#include <QCoro/QCoroTask>
#include <QList>
#include <QWidget>
#include <optional>

#include "models/models.h"
#include "screens/catalogue/product_form.h"

class AppState;
class PhotoTile;
class ErrorBanner;
class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QVBoxLayout;
class QWidget;
class SectionCard;

// Catalogue upkeep: scan a barcode to review its product or to start a new one with the code
// filled in, open an empty form by hand, edit any listed product, and (super admins) delete.
// Pharmacies get expiry, batch and prescription-only fields.
//
// objectNames: "scanField", "lookupButton", "scanStatus", "addProductButton"; the form panel
// "productForm" with "formTitle", "photoTile", "removePhotoButton", "barcodeField", "nameField",
// "categoryCombo", "newCategoryButton", "vendorCombo", "thresholdField", "stockField",
// "unlimitedCheck", "costField", "markupCombo", "markupValueField" (label
// "markupValueFieldLabel"), "sellingField", "suggestedNote", "pharmacyFields", "expiryField",
// "batchField", "prescriptionCheck", "errorBanner", "saveProductButton", "cancelButton";
// the list "productCount" and one "productRow" per product with "rowName", "rowMeta",
// "rowPrice", "rowBadge", for tracked stock "historyButton" (StockHistoryDialog) and
// "adjustButton" (stock_adjust), "editButton" and, for super admins, "deleteButton".
// The new-category dialog is "newCategoryDialog" with "categoryNameField", "addButton" and
// "cancelButton".
class ProductsScreen : public QWidget {
  Q_OBJECT
 public:
  enum class Mode { create, edit };

  explicit ProductsScreen(AppState& state, QWidget* parent = nullptr);

  const QList<Product>& products() const { return products_; }
  const QList<Category>& categories() const { return categories_; }
  const QList<Vendor>& vendors() const { return vendors_; }
  const std::optional<ProductForm>& form() const { return form_; }
  Mode mode() const { return mode_; }
  QList<QWidget*> productRows() const;

  QCoro::Task<> _refresh();
  QCoro::Task<> _loadCategories();
  QCoro::Task<> _loadVendors();
  QCoro::Task<> _onScanSubmit(QString code);
  void _openBlank();
  void _editExisting(const Product& product);
  void _recalculatePrice();
  QCoro::Task<> _pickProductImage();
  QCoro::Task<> _addCategoryDialog();
  QCoro::Task<> _save();
  QCoro::Task<> _remove(Product product);
  QCoro::Task<> _showHistory(Product product);
  QCoro::Task<> _adjustStock(Product product);

 private:
  void _buildForm(QVBoxLayout* page);
  void _openForm(ProductForm form, Mode mode, const std::optional<Product>& prices);
  void _syncControllers(const std::optional<Product>& product);
  void _closeForm();
  void _focusFault();
  void _redraw();
  void _redrawForm();
  void _redrawPhoto();
  void _redrawMarkup();
  void _fillCategoryCombo();
  void _fillVendorCombo();
  void _redrawList();
  QWidget* _row(const Product& product);
  bool _isPharmacy() const;
  bool _isSuperAdmin() const;
  QString _currencySymbol() const;

  AppState& state_;
  QList<Product> products_;
  QList<Category> categories_;
  QList<Vendor> vendors_;
  std::optional<ProductForm> form_;
  Mode mode_ = Mode::create;
  QString status_;
  QString error_;
  bool saving_ = false;
  int formGeneration_ = 0;  // bumped whenever a form opens or closes

  QLineEdit* scanField_;
  QLabel* statusLabel_;
  SectionCard* formCard_;
  QLabel* formTitle_;
  PhotoTile* photoTile_;
  QPushButton* removePhoto_;
  QLineEdit* barcode_;
  QLineEdit* name_;
  QComboBox* category_;
  QComboBox* vendor_;
  QLineEdit* threshold_;
  QLineEdit* stock_;
  QCheckBox* unlimited_;
  QLineEdit* cost_;
  QComboBox* markup_;
  QWidget* markupValueBox_;
  QLabel* markupValueLabel_;
  QLineEdit* markupValue_;
  QLineEdit* selling_;
  QLabel* suggestedNote_;
  QWidget* pharmacyBox_;
  QLineEdit* expiry_;
  QLineEdit* batch_;
  QCheckBox* prescription_;
  ErrorBanner* errorBanner_;
  QPushButton* saveButton_;
  QLabel* countLabel_;
  QVBoxLayout* rows_;
};
