#include "screens/catalogue/products_screen.h"

#include <QCheckBox>
#include <QComboBox>
#include <QCoroSignal>
#include <QDialog>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QSignalBlocker>
#include <QVBoxLayout>
#include <algorithm>
#include <chrono>

#include "screens/catalogue/product_photo_tile.h"
#include "screens/catalogue/stock_adjust_form.h"
#include "screens/catalogue/stock_history_dialog.h"
#include "screens/common/catalogue_parts.h"
#include "screens/common/dialogs.h"
#include "screens/common/pricing.h"
#include "screens/common/wait_until_closed.h"
#include "state/app_state.h"
#include "widgets/click_outside_dialog.h"
#include "widgets/ui.h"

using catalogue::button;
using catalogue::label;
using catalogue::labelledField;

namespace {

const QString kPercent = QStringLiteral("PERCENT");
const QString kFlat = QStringLiteral("FLAT");

std::optional<QString> comboId(const QComboBox* combo) {
  const QVariant data = combo->currentData();
  if (!data.isValid() || data.toString().isEmpty()) return std::nullopt;
  return data.toString();
}

}  // namespace

ProductsScreen::ProductsScreen(AppState& state, QWidget* parent) : QWidget(parent), state_(state) {
  setObjectName(QStringLiteral("productsScreen"));
  QVBoxLayout* page = scrollingPage(this);

  auto* addButton = button(QStringLiteral("Add product manually"),
                           QStringLiteral("addProductButton"), QStringLiteral("primary"));
  connect(addButton, &QPushButton::clicked, this, [this] { _openBlank(); });
  page->addWidget(new PageHeader(
      QStringLiteral("Products"),
      QStringLiteral(
          "Scan a barcode to review an existing item, or scan an unknown code to add it."),
      addButton));

  auto* scanCard = new SectionCard(20);
  auto* scanRow = new QHBoxLayout;
  scanRow->setSpacing(12);
  scanField_ = new QLineEdit;
  scanField_->setObjectName(QStringLiteral("scanField"));
  scanField_->setPlaceholderText(QStringLiteral("Scan or type a barcode…"));
  scanRow->addWidget(scanField_, 1);
  auto* lookup = button(QStringLiteral("Look up"), QStringLiteral("lookupButton"));
  scanRow->addWidget(lookup);
  scanCard->bodyLayout()->addLayout(scanRow);
  statusLabel_ = label({}, 13, 500, QStringLiteral("accent"));
  statusLabel_->setObjectName(QStringLiteral("scanStatus"));
  statusLabel_->setWordWrap(true);
  scanCard->bodyLayout()->addWidget(statusLabel_);
  page->addWidget(scanCard);
  setFocusProxy(scanField_);
  // A scanner types the code and then Enter.
  connect(scanField_, &QLineEdit::returnPressed, this,
          [this] { _onScanSubmit(scanField_->text()); });
  connect(lookup, &QPushButton::clicked, this, [this] { _onScanSubmit(scanField_->text()); });

  _buildForm(page);

  auto* listCard = new SectionCard(20);
  countLabel_ = label({}, 15, 600);
  countLabel_->setObjectName(QStringLiteral("productCount"));
  listCard->bodyLayout()->addWidget(countLabel_);
  rows_ = new QVBoxLayout;
  rows_->setSpacing(0);
  listCard->bodyLayout()->addLayout(rows_);
  page->addWidget(listCard);
  page->addStretch(1);

  connect(&state_, &AppState::changed, this, [this] { _redraw(); });
  _redraw();
  _refresh();
  _loadCategories();
  _loadVendors();
}

void ProductsScreen::_buildForm(QVBoxLayout* page) {
  formCard_ = new SectionCard(20);
  formCard_->setObjectName(QStringLiteral("productForm"));
  QVBoxLayout* body = formCard_->bodyLayout();
  body->setSpacing(12);

  formTitle_ = label({}, 16, 600);
  formTitle_->setObjectName(QStringLiteral("formTitle"));
  body->addWidget(formTitle_);

  // Photo tile with its captions.
  auto* photoRow = new QHBoxLayout;
  photoRow->setSpacing(16);
  photoTile_ = new PhotoTile(96);
  photoTile_->setObjectName(QStringLiteral("photoTile"));
  photoTile_->setToolTip(QStringLiteral("Product photo"));
  photoRow->addWidget(photoTile_);
  auto* photoTexts = new QVBoxLayout;
  photoTexts->setSpacing(4);
  photoTexts->addStretch(1);
  photoTexts->addWidget(label(QStringLiteral("Product photo"), 14, 600));
  photoTexts->addWidget(
      label(QStringLiteral("Optional — tap to upload"), 12, 400, QStringLiteral("faint")));
  removePhoto_ = button(QStringLiteral("Remove photo"), QStringLiteral("removePhotoButton"),
                        QStringLiteral("text"));
  photoTexts->addWidget(removePhoto_, 0, Qt::AlignLeft);
  photoTexts->addStretch(1);
  photoRow->addLayout(photoTexts, 1);
  body->addLayout(photoRow);
  connect(photoTile_, &QAbstractButton::clicked, this, [this] { _pickProductImage(); });
  connect(removePhoto_, &QPushButton::clicked, this, [this] {
    if (!form_) return;
    form_->imageUrl.reset();
    _redrawForm();
  });

  auto* identity = new QHBoxLayout;
  identity->setSpacing(12);
  barcode_ = labelledField(identity, QStringLiteral("Barcode"), QStringLiteral("barcodeField"));
  name_ = labelledField(identity, QStringLiteral("Name"), QStringLiteral("nameField"), false, 2);
  body->addLayout(identity);
  connect(barcode_, &QLineEdit::textChanged, this, [this](const QString& text) {
    if (form_) form_->barcode = text;
  });
  connect(name_, &QLineEdit::textChanged, this, [this](const QString& text) {
    if (form_) form_->name = text;
  });

  auto* links = new QHBoxLayout;
  links->setSpacing(12);
  auto* categoryColumn = new QVBoxLayout;
  categoryColumn->setSpacing(4);
  auto* categoryCaption = new QLabel(QStringLiteral("Category"));
  setStyleRole(categoryCaption, QStringLiteral("field"));
  categoryColumn->addWidget(categoryCaption);
  auto* categoryRow = new QHBoxLayout;
  categoryRow->setSpacing(6);
  category_ = new QComboBox;
  category_->setObjectName(QStringLiteral("categoryCombo"));
  category_->setAccessibleName(QStringLiteral("Category"));
  categoryRow->addWidget(category_, 1);
  auto* newCategory = button({}, QStringLiteral("newCategoryButton"), QStringLiteral("icon"));
  newCategory->setToolTip(QStringLiteral("New category"));
  newCategory->setAccessibleName(QStringLiteral("New category"));
  setThemedIcon(newCategory, QStringLiteral("add"), &AppTokens::accent);
  categoryRow->addWidget(newCategory);
  categoryColumn->addLayout(categoryRow);
  links->addLayout(categoryColumn, 1);
  connect(newCategory, &QPushButton::clicked, this, [this] { _addCategoryDialog(); });
  connect(category_, &QComboBox::currentIndexChanged, this, [this] {
    if (form_) form_->categoryId = comboId(category_);
  });

  auto* vendorColumn = new QVBoxLayout;
  vendorColumn->setSpacing(4);
  auto* vendorCaption = new QLabel(QStringLiteral("Vendor / supplier"));
  setStyleRole(vendorCaption, QStringLiteral("field"));
  vendorColumn->addWidget(vendorCaption);
  vendor_ = new QComboBox;
  vendor_->setObjectName(QStringLiteral("vendorCombo"));
  vendor_->setAccessibleName(QStringLiteral("Vendor / supplier"));
  vendorColumn->addWidget(vendor_);
  links->addLayout(vendorColumn, 1);
  body->addLayout(links);
  connect(vendor_, &QComboBox::currentIndexChanged, this, [this] {
    if (form_) form_->vendorId = comboId(vendor_);
  });

  auto* stockRow = new QHBoxLayout;
  stockRow->setSpacing(12);
  threshold_ = labelledField(stockRow, QStringLiteral("Low-stock alert at"),
                             QStringLiteral("thresholdField"), true);
  stock_ =
      labelledField(stockRow, QStringLiteral("Stock quantity"), QStringLiteral("stockField"), true);
  body->addLayout(stockRow);
  connect(threshold_, &QLineEdit::textChanged, this, [this](const QString& text) {
    if (form_) form_->lowStockThreshold = text;
  });
  connect(stock_, &QLineEdit::textChanged, this, [this](const QString& text) {
    if (form_) form_->stockQty = text;
  });

  unlimited_ = new QCheckBox(QStringLiteral("Unlimited / no stock tracking"));
  unlimited_->setObjectName(QStringLiteral("unlimitedCheck"));
  body->addWidget(unlimited_);
  connect(unlimited_, &QCheckBox::toggled, this, [this](bool checked) {
    if (!form_) return;
    form_->unlimitedStock = checked;
    _redrawForm();
  });

  body->addWidget(label(QStringLiteral("Pricing"), 14, 600));
  auto* pricing = new QHBoxLayout;
  pricing->setSpacing(12);
  cost_ = labelledField(pricing, QStringLiteral("Cost price"), QStringLiteral("costField"), true);
  auto* markupColumn = new QVBoxLayout;
  markupColumn->setSpacing(4);
  auto* markupCaption = new QLabel(QStringLiteral("Markup"));
  setStyleRole(markupCaption, QStringLiteral("field"));
  markupColumn->addWidget(markupCaption);
  markup_ = new QComboBox;
  markup_->setObjectName(QStringLiteral("markupCombo"));
  markup_->setAccessibleName(QStringLiteral("Markup"));
  markup_->addItem(QStringLiteral("Set price manually"), QString());
  markup_->addItem(QStringLiteral("% margin"), kPercent);
  markup_->addItem(QStringLiteral("Flat amount"), kFlat);
  markupColumn->addWidget(markup_);
  pricing->addLayout(markupColumn, 1);
  markupValueBox_ = new QWidget;
  auto* markupValueLayout = new QVBoxLayout(markupValueBox_);
  markupValueLayout->setContentsMargins(0, 0, 0, 0);
  markupValue_ = labelledField(markupValueLayout, QStringLiteral("Margin %"),
                               QStringLiteral("markupValueField"), true);
  markupValueLabel_ = markupValueBox_->findChild<QLabel*>(QStringLiteral("markupValueFieldLabel"));
  pricing->addWidget(markupValueBox_, 1);
  auto* sellingBox = new QVBoxLayout;
  sellingBox->setSpacing(2);
  selling_ = labelledField(sellingBox, QStringLiteral("Selling price"),
                           QStringLiteral("sellingField"), true);
  suggestedNote_ = label(QStringLiteral("Suggested — editable"), 12, 400, QStringLiteral("faint"));
  suggestedNote_->setObjectName(QStringLiteral("suggestedNote"));
  sellingBox->addWidget(suggestedNote_);
  pricing->addLayout(sellingBox, 1);
  body->addLayout(pricing);
  connect(cost_, &QLineEdit::textChanged, this, [this] { _recalculatePrice(); });
  connect(markupValue_, &QLineEdit::textChanged, this, [this] { _recalculatePrice(); });
  connect(markup_, &QComboBox::currentIndexChanged, this, [this] {
    if (!form_) return;
    form_->marginType = comboId(markup_);
    _redrawForm();
    _recalculatePrice();
  });

  pharmacyBox_ = new QWidget;
  pharmacyBox_->setObjectName(QStringLiteral("pharmacyFields"));
  auto* pharmacy = new QVBoxLayout(pharmacyBox_);
  pharmacy->setContentsMargins(0, 0, 0, 0);
  pharmacy->setSpacing(8);
  auto* pharmacyRow = new QHBoxLayout;
  pharmacyRow->setSpacing(12);
  expiry_ = labelledField(pharmacyRow, QStringLiteral("Expiry date (YYYY-MM-DD)"),
                          QStringLiteral("expiryField"));
  batch_ = labelledField(pharmacyRow, QStringLiteral("Batch number"), QStringLiteral("batchField"));
  pharmacy->addLayout(pharmacyRow);
  prescription_ = new QCheckBox(QStringLiteral("Prescription only"));
  prescription_->setObjectName(QStringLiteral("prescriptionCheck"));
  pharmacy->addWidget(prescription_);
  auto* prescriptionNote = label(
      QStringLiteral("Cashier will be asked for a prescription/doctor reference at checkout."), 12,
      400, QStringLiteral("faint"));
  prescriptionNote->setWordWrap(true);
  pharmacy->addWidget(prescriptionNote);
  body->addWidget(pharmacyBox_);
  connect(expiry_, &QLineEdit::textChanged, this, [this](const QString& text) {
    if (form_) form_->expiryDate = text;
  });
  connect(batch_, &QLineEdit::textChanged, this, [this](const QString& text) {
    if (form_) form_->batchNumber = text;
  });
  connect(prescription_, &QCheckBox::toggled, this, [this](bool checked) {
    if (form_) form_->prescriptionOnly = checked;
  });

  errorBanner_ = new ErrorBanner;
  body->addWidget(errorBanner_);
  // A refusal is about what was typed: typing again takes it away.
  for (QLineEdit* field :
       {barcode_, name_, threshold_, stock_, cost_, markupValue_, selling_, expiry_, batch_}) {
    connect(field, &QLineEdit::textEdited, this, [this] {
      if (error_.isEmpty()) return;
      error_.clear();
      errorBanner_->clearMessage();
    });
  }

  const catalogue::FormActions actions = catalogue::addFormActions(
      body, QStringLiteral("Save product"), QStringLiteral("saveProductButton"),
      QStringLiteral("cancelButton"));
  saveButton_ = actions.save;
  QPushButton* cancel = actions.cancel;
  connect(saveButton_, &QPushButton::clicked, this, [this] { _save(); });
  connect(cancel, &QPushButton::clicked, this, [this] {
    _closeForm();
    status_.clear();
    error_.clear();
    _redraw();
    scanField_->setFocus(Qt::OtherFocusReason);
  });

  page->addWidget(formCard_);
}

QList<QWidget*> ProductsScreen::productRows() const {
  QList<QWidget*> rows;
  for (int i = 0; i < rows_->count(); ++i)
    if (QWidget* row = rows_->itemAt(i)->widget();
        row && row->objectName() == QLatin1String("productRow") && !row->isHidden())
      rows.append(row);
  return rows;
}

// ---- loading ----

QCoro::Task<> ProductsScreen::_refresh() {
  ApiClient* api = state_.api();
  if (!api) co_return;
  QPointer<ProductsScreen> self(this);
  QList<Product> products;
  try {
    const ApiClient::Json answer = co_await api->listProducts();
    products = listFromJson<Product>(answer.at("products"), "Product");
  } catch (const std::exception&) {
    co_return;  // the list stays as it was
  }
  if (!self) co_return;
  self->products_ = products;
  self->_redrawList();
}

QCoro::Task<> ProductsScreen::_loadCategories() {
  ApiClient* api = state_.api();
  if (!api) co_return;
  QPointer<ProductsScreen> self(this);
  QList<Category> categories;
  try {
    const ApiClient::Json answer = co_await api->listCategories();
    categories = listFromJson<Category>(answer.at("categories"), "Category");
  } catch (const std::exception&) {
    co_return;
  }
  if (!self) co_return;
  self->categories_ = categories;
  self->_fillCategoryCombo();
  self->_redrawList();
}

QCoro::Task<> ProductsScreen::_loadVendors() {
  ApiClient* api = state_.api();
  if (!api) co_return;
  QPointer<ProductsScreen> self(this);
  QList<Vendor> vendors;
  try {
    const ApiClient::Json answer = co_await api->listVendors();
    vendors = listFromJson<Vendor>(answer.at("vendors"), "Vendor");
  } catch (const std::exception&) {
    co_return;
  }
  if (!self) co_return;
  self->vendors_ = vendors;
  self->_fillVendorCombo();
  self->_redrawList();
}

// ---- the form ----

QCoro::Task<> ProductsScreen::_onScanSubmit(QString code) {
  code = code.trimmed();
  error_.clear();
  status_.clear();
  _redraw();
  if (code.isEmpty()) co_return;
  ApiClient* api = state_.api();
  if (!api) co_return;

  QPointer<ProductsScreen> self(this);
  std::optional<Product> found;
  try {
    const ApiClient::Json answer = co_await api->lookupBarcode(code);
    const auto flag = answer.find("found");
    if (flag != answer.end() && flag->is_boolean() && flag->get<bool>())
      found = Product::fromJson(answer.at("product"));
  } catch (const std::exception&) {
    co_return;  // a failed lookup leaves the screen as it was
  }
  if (!self) co_return;
  // Handled: the field is ready for the next code (the form and the status line hold this one).
  scanField_->clear();
  if (found) {
    _editExisting(*found);
    status_ = QStringLiteral("Existing product found — review and update \"%1\".").arg(found->name);
  } else {
    _openForm(ProductForm::blank(code), Mode::create, std::nullopt);
    status_ = QStringLiteral("Barcode \"%1\" is new — fill in the details to add it.").arg(code);
  }
  _redraw();
  // The barcode is filled in; what is missing comes next.
  if (!found) name_->setFocus(Qt::OtherFocusReason);
}

void ProductsScreen::_openBlank() {
  _openForm(ProductForm::blank(), Mode::create, std::nullopt);
  status_.clear();
  _redraw();
  name_->setFocus(Qt::OtherFocusReason);
}

void ProductsScreen::_editExisting(const Product& product) {
  _openForm(ProductForm::fromProduct(product), Mode::edit, product);
  status_.clear();
  _redraw();
}

void ProductsScreen::_openForm(ProductForm form, Mode mode, const std::optional<Product>& prices) {
  form_ = std::move(form);
  mode_ = mode;
  error_.clear();
  ++formGeneration_;

  // Every field of the panel starts from the new draft; no change handler runs meanwhile.
  const QSignalBlocker b1(barcode_), b2(name_), b3(threshold_), b4(stock_), b5(unlimited_),
      b6(markup_), b7(expiry_), b8(batch_), b9(prescription_);
  barcode_->setText(form_->barcode);
  name_->setText(form_->name);
  threshold_->setText(form_->lowStockThreshold);
  stock_->setText(form_->stockQty);
  unlimited_->setChecked(form_->unlimitedStock);
  const int markupIndex = markup_->findData(form_->marginType.value_or(QString()));
  markup_->setCurrentIndex(std::max(markupIndex, 0));
  expiry_->setText(form_->expiryDate);
  batch_->setText(form_->batchNumber);
  prescription_->setChecked(form_->prescriptionOnly);
  _fillCategoryCombo();
  _fillVendorCombo();
  _syncControllers(prices);
}

void ProductsScreen::_syncControllers(const std::optional<Product>& product) {
  const PriceTexts texts = PriceTexts::of(product);
  const QSignalBlocker b1(cost_), b2(markupValue_), b3(selling_);
  cost_->setText(texts.cost);
  markupValue_->setText(texts.markupValue);
  selling_->setText(texts.selling);
}

// After a refused save the cursor goes back to the field the refusal is about (the save button
// that had it was disabled meanwhile, which handed the focus on to Cancel).
void ProductsScreen::_focusFault() {
  if (!form_) return;
  QLineEdit* fault = name_;
  if (!form_->name.trimmed().isEmpty()) {
    if (error_.startsWith(u"Low-stock alert"))
      fault = threshold_;
    else if (error_.startsWith(u"Stock quantity"))
      fault = stock_;
    else if (error_.startsWith(u"Cost price"))
      fault = cost_;
    else if (error_.startsWith(u"Margin %") || error_.startsWith(u"Markup amount"))
      fault = markupValue_;
    else if (selling_->text().trimmed().isEmpty() || error_.contains(u"price", Qt::CaseInsensitive))
      fault = selling_;
    else if (error_.contains(u"barcode", Qt::CaseInsensitive))
      fault = barcode_;
    else if (error_.contains(u"expiry", Qt::CaseInsensitive))
      fault = expiry_;
  }
  fault->setFocus(Qt::OtherFocusReason);
}

void ProductsScreen::_closeForm() {
  form_.reset();
  error_.clear();
  ++formGeneration_;
}

void ProductsScreen::_recalculatePrice() {
  if (!form_) return;
  if (const auto price =
          catalogue::suggestedSellingPrice(cost_->text(), form_->marginType, markupValue_->text()))
    selling_->setText(*price);
}

QCoro::Task<> ProductsScreen::_pickProductImage() {
  if (!form_) co_return;
  QPointer<ProductsScreen> self(this);
  std::optional<dialogs::PickedFile> file;
  try {
    QCoro::Task<std::optional<dialogs::PickedFile>> asking =
        dialogs::openFile(this, QStringLiteral("Choose product photo"), dialogs::kImageExtensions);
    file = co_await std::move(asking);
  } catch (const std::exception& error) {
    if (self) showNotice(self, catalogue::failureText(error));
    co_return;
  }
  if (!self || !file || file->bytes.isEmpty() || !form_) co_return;
  form_->imageUrl = imageDataUrl(QFileInfo(file->name).suffix(), file->bytes);
  _redrawForm();
}

QCoro::Task<> ProductsScreen::_addCategoryDialog() {
  auto* dialog = new ClickOutsideDialog(this);
  dialog->setObjectName(QStringLiteral("newCategoryDialog"));
  dialog->setWindowTitle(QStringLiteral("New category"));
  dialog->setModal(true);
  auto* layout = new QVBoxLayout(dialog);
  layout->setContentsMargins(20, 20, 20, 16);
  layout->setSpacing(12);
  layout->addWidget(label(QStringLiteral("New category"), 16, 600));
  auto* fieldRow = new QHBoxLayout;
  QLineEdit* nameField =
      labelledField(fieldRow, QStringLiteral("Category name"), QStringLiteral("categoryNameField"));
  nameField->setMinimumWidth(280);
  layout->addLayout(fieldRow);
  auto* buttons = new QHBoxLayout;
  buttons->addStretch(1);
  auto* cancel = button(QStringLiteral("Cancel"), QStringLiteral("cancelButton"));
  auto* add = button(QStringLiteral("Add"), QStringLiteral("addButton"), QStringLiteral("primary"));
  add->setDefault(true);
  buttons->addWidget(cancel);
  buttons->addWidget(add);
  layout->addLayout(buttons);
  connect(cancel, &QPushButton::clicked, dialog, &QDialog::reject);
  connect(add, &QPushButton::clicked, dialog, &QDialog::accept);
  connect(nameField, &QLineEdit::returnPressed, dialog, &QDialog::accept);

  QPointer<ProductsScreen> self(this);
  QPointer<QDialog> guard(dialog);
  dialog->open();
  nameField->setFocus();
  const std::optional<int> result =
      co_await qCoro(dialog, &QDialog::finished, std::chrono::milliseconds{-1});
  if (!self || !guard) co_return;
  const QString name =
      result && *result == QDialog::Accepted ? nameField->text().trimmed() : QString();
  dialog->deleteLater();
  if (name.isEmpty()) co_return;

  ApiClient* api = state_.api();
  if (!api) co_return;
  std::optional<Category> created;
  QString failure;
  try {
    const ApiClient::Json answer = co_await api->createCategory(name);
    created = Category::fromJson(answer.at("category"));
  } catch (const std::exception& error) {
    failure = catalogue::failureText(error);
  }
  if (!self) co_return;
  if (!created) {
    showNotice(this, failure);
    co_return;
  }
  categories_.append(*created);
  // By character codes, as the backend's names are compared elsewhere: capitals first.
  std::stable_sort(categories_.begin(), categories_.end(),
                   [](const Category& a, const Category& b) { return a.name < b.name; });
  if (form_) form_->categoryId = created->id;
  _fillCategoryCombo();
  _redrawList();
}

QCoro::Task<> ProductsScreen::_save() {
  error_.clear();
  if (!form_) co_return;
  if (form_->name.trimmed().isEmpty() || selling_->text().trimmed().isEmpty()) {
    error_ = QStringLiteral("Name and selling price are required.");
    _redrawForm();
    _focusFault();
    co_return;
  }
  ApiClient* api = state_.api();
  if (!api) co_return;

  saving_ = true;
  _redrawForm();
  QPointer<ProductsScreen> self(this);
  const int generation = formGeneration_;
  const bool editing = mode_ == Mode::edit && form_->id;
  const QString id = form_->id.value_or(QString());
  std::optional<QString> failure;
  try {
    const nlohmann::json body =
        productBody(*form_, {cost_->text(), markupValue_->text(), selling_->text()}, _isPharmacy());
    if (editing)
      co_await api->updateProduct(id, body);
    else
      co_await api->createProduct(body);
  } catch (const std::exception& error) {
    failure = catalogue::failureText(error);
  }
  if (!self) co_return;
  saving_ = false;
  // A form opened by hand while the request ran is not this save's to close or to blame.
  const bool closed = generation == formGeneration_ && !failure;
  if (generation == formGeneration_) {
    if (failure) {
      error_ = *failure;
      _redraw();
      _focusFault();
    } else {
      _closeForm();
      status_.clear();
      scanField_->clear();
    }
  }
  _redraw();
  // The form that had the cursor is gone: the next code scanned goes to the scan field.
  if (closed) scanField_->setFocus(Qt::OtherFocusReason);
  if (!failure) co_await _refresh();
}

QCoro::Task<> ProductsScreen::_remove(Product product) {
  QPointer<ProductsScreen> self(this);
  dialogs::Question question{
      QStringLiteral("Delete product?"),
      QStringLiteral("Delete \"%1\"? This cannot be undone.").arg(product.name),
      QStringLiteral("Delete")};
  QCoro::Task<bool> asking = dialogs::confirm(this, std::move(question));
  const bool confirmed = co_await std::move(asking);
  if (!self || !confirmed) co_return;
  ApiClient* api = state_.api();
  if (!api) co_return;
  try {
    co_await api->deleteProduct(product.id);
  } catch (const std::exception&) {
    co_return;
  }
  if (!self) co_return;
  co_await _refresh();
}

// ---- stock ----

QCoro::Task<> ProductsScreen::_showHistory(Product product) {
  QPointer<ProductsScreen> self(this);
  QPointer<StockHistoryDialog> dialog = new StockHistoryDialog(state_, std::move(product), this);
  co_await waitUntilClosed(dialog);
  if (!self) co_return;
  const bool adjusted = dialog && dialog->adjusted();
  if (dialog) dialog->deleteLater();
  if (adjusted) co_await _refresh();
}

QCoro::Task<> ProductsScreen::_adjustStock(Product product) {
  QPointer<ProductsScreen> self(this);
  QCoro::Task<bool> asking = stock_adjust::adjust(this, state_, std::move(product));
  const bool done = co_await std::move(asking);
  if (!self || !done) co_return;
  co_await _refresh();
}

// ---- drawing ----

bool ProductsScreen::_isPharmacy() const {
  return state_.settings() && state_.settings()->businessProfile == QLatin1String("PHARMACY");
}

bool ProductsScreen::_isSuperAdmin() const {
  return state_.user() && state_.user()->role == QLatin1String("SUPER_ADMIN");
}

QString ProductsScreen::_currencySymbol() const {
  return state_.settings() ? state_.settings()->currencySymbol : kDefaultCurrencySymbol;
}

void ProductsScreen::_redraw() {
  statusLabel_->setText(status_);
  statusLabel_->setVisible(!status_.isEmpty());
  _redrawForm();
  _redrawList();
}

void ProductsScreen::_redrawForm() {
  formCard_->setVisible(form_.has_value());
  if (!form_) return;
  formTitle_->setText(mode_ == Mode::edit ? QStringLiteral("Review / update product")
                                          : QStringLiteral("New product"));
  _redrawPhoto();
  threshold_->setEnabled(!form_->unlimitedStock);
  stock_->setEnabled(!form_->unlimitedStock);
  _redrawMarkup();
  pharmacyBox_->setVisible(_isPharmacy());
  errorBanner_->setMessage(error_);
  catalogue::setBusyLabel(saveButton_, saving_, QStringLiteral("Save product"));
}

void ProductsScreen::_redrawPhoto() {
  photoTile_->setImage(imageFromDataUrl(form_->imageUrl));
  removePhoto_->setVisible(form_->imageUrl.has_value());
}

void ProductsScreen::_redrawMarkup() {
  const bool chosen = form_->marginType.has_value();
  markupValueBox_->setVisible(chosen);
  suggestedNote_->setVisible(chosen);
  if (markupValueLabel_)
    markupValueLabel_->setText(form_->marginType == kFlat ? QStringLiteral("Markup amount")
                                                          : QStringLiteral("Margin %"));
  markupValue_->setAccessibleName(markupValueLabel_ ? markupValueLabel_->text() : QString());
}

void ProductsScreen::_fillCategoryCombo() {
  const QSignalBlocker blocker(category_);
  category_->clear();
  category_->addItem(QStringLiteral("Uncategorized"), QString());
  for (const Category& category : categories_) category_->addItem(category.name, category.id);
  // A chosen category that is not loaded (yet) stays in the draft; the box shows none.
  const int index = form_ && form_->categoryId ? category_->findData(*form_->categoryId) : 0;
  category_->setCurrentIndex(std::max(index, 0));
}

void ProductsScreen::_fillVendorCombo() {
  const QSignalBlocker blocker(vendor_);
  vendor_->clear();
  vendor_->addItem(QStringLiteral("No vendor"), QString());
  for (const Vendor& vendor : vendors_) vendor_->addItem(vendor.name, vendor.id);
  const int index = form_ && form_->vendorId ? vendor_->findData(*form_->vendorId) : 0;
  vendor_->setCurrentIndex(std::max(index, 0));
}

void ProductsScreen::_redrawList() {
  countLabel_->setText(QStringLiteral("All products (%1)").arg(products_.size()));
  clearLayout(rows_);
  for (int i = 0; i < products_.size(); ++i) {
    if (i > 0) rows_->addWidget(catalogue::divider());
    rows_->addWidget(_row(products_.at(i)));
  }
}

QWidget* ProductsScreen::_row(const Product& product) {
  auto* row = new QWidget;
  row->setObjectName(QStringLiteral("productRow"));
  row->setProperty("productId", product.id);
  auto* layout = new QHBoxLayout(row);
  layout->setContentsMargins(0, 10, 0, 10);
  layout->setSpacing(12);

  auto* texts = new QVBoxLayout;
  texts->setSpacing(2);
  auto* name = catalogue::elidedLabel(product.name, 14, 600);
  name->setObjectName(QStringLiteral("rowName"));
  texts->addWidget(name);

  QString categoryName = product.categoryName.value_or(QString());
  if (categoryName.isEmpty() && product.categoryId) {
    for (const Category& category : categories_)
      if (category.id == *product.categoryId) categoryName = category.name;
  }
  QString vendorName = product.vendorName.value_or(QString());
  if (vendorName.isEmpty() && product.vendorId) {
    for (const Vendor& vendor : vendors_)
      if (vendor.id == *product.vendorId) vendorName = vendor.name;
  }
  QString meta = (product.barcode && !product.barcode->isEmpty() ? *product.barcode
                                                                 : QStringLiteral("no barcode")) +
                 QStringLiteral(" · ") +
                 (categoryName.isEmpty() ? QStringLiteral("uncategorized") : categoryName);
  if (!vendorName.isEmpty()) meta += QStringLiteral(" · ") + vendorName;
  auto* metaLabel = catalogue::elidedLabel(meta, 12, 400, QStringLiteral("faint"));
  metaLabel->setObjectName(QStringLiteral("rowMeta"));
  texts->addWidget(metaLabel);
  layout->addLayout(texts, 1);

  auto* price = label(money(product.sellingPrice, _currencySymbol()), 14, 600);
  price->setObjectName(QStringLiteral("rowPrice"));
  layout->addWidget(price);

  AppBadge* badge = nullptr;
  if (product.unlimitedStock) {
    badge = new AppBadge(QStringLiteral("Unlimited"), BadgeTone::accent);
  } else {
    badge = new AppBadge(
        catalogue::wholeNumberText(product.stockQty) + QStringLiteral(" in stock"),
        product.stockQty <= product.lowStockThreshold ? BadgeTone::warning : BadgeTone::neutral);
  }
  badge->setObjectName(QStringLiteral("rowBadge"));
  layout->addWidget(badge);

  if (!product.unlimitedStock) {
    auto* history = button(QStringLiteral("History"), QStringLiteral("historyButton"));
    connect(history, &QPushButton::clicked, this, [this, product] { _showHistory(product); });
    layout->addWidget(history);
    auto* adjust = button(QStringLiteral("Adjust"), QStringLiteral("adjustButton"));
    connect(adjust, &QPushButton::clicked, this, [this, product] { _adjustStock(product); });
    layout->addWidget(adjust);
  }
  auto* edit = button(QStringLiteral("Edit"), QStringLiteral("editButton"));
  connect(edit, &QPushButton::clicked, this, [this, product] { _editExisting(product); });
  layout->addWidget(edit);
  if (_isSuperAdmin()) {
    auto* remove =
        button(QStringLiteral("Delete"), QStringLiteral("deleteButton"), QStringLiteral("danger"));
    connect(remove, &QPushButton::clicked, this, [this, product] { _remove(product); });
    layout->addWidget(remove);
  }
  return row;
}
