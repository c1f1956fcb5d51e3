#include "screens/selling/sell_screen.h"

#include <orvanta/numbers.h>
#include <orvanta/stock_rule.h>
#include <QApplication>
#include <QFrame>
#include <QHBoxLayout>
#include <QHash>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QResizeEvent>
#include <QScrollArea>
#include <QThreadPool>
#include <QVBoxLayout>
#include <algorithm>
#include <utility>

#ifdef __GLIBC__
#include <malloc.h>
#endif

#include "api/api_client.h"
#include "api/catalogue_answer.h"
#include "api/failure_text.h"
#include "api/off_thread.h"
#include "models/product_list.h"
#include "screens/common/dialogs.h"
#include "screens/common/form_parts.h"
#include "screens/selling/cart_panel.h"
#include "screens/selling/held_sales_flow.h"
#include "screens/selling/product_card.h"
#include "screens/selling/receipt_printing.h"
#include "screens/selling/saved_basket.h"
#include "screens/selling/shift_panel.h"
#include "state/app_state.h"
#include "widgets/product_grid.h"
#include "widgets/ui.h"

using Json = nlohmann::json;

namespace {

// Frees a replaced catalogue on a worker: 100,000 records take a while to release. Then hands
// the memory that reading the answer went through back to the system: the allocator keeps
// freed pages of worker threads, hundreds of MiB for a large catalogue.
void releaseOffThread(orvanta::ProductSearchIndex catalogue) {
  auto old = std::make_shared<orvanta::ProductSearchIndex>(std::move(catalogue));
  orvanta::workerPool().start([old] {
    *old = orvanta::ProductSearchIndex{};
#ifdef __GLIBC__
    malloc_trim(0);
#endif
  });
}

std::function<qint64()>& keyClockSlot() {
  static std::function<qint64()> clock;
  return clock;
}

qint64 keyClockMicros() {
  return keyClockSlot() ? keyClockSlot()() : orvanta::ScanBurstDetector::steadyMicros();
}

std::string utf8(const QString& text) {
  return text.toStdString();
}

Json splitPaymentsJson(const QList<PaymentPart>& parts) {
  Json payments = Json::array();
  for (const PaymentPart& part : parts) {
    const auto bank = part.resolvedBank();
    const bool transfer = part.method == kTransfer && bank && !bank->isEmpty();
    payments.push_back({{"method", utf8(part.method)},
                        {"amount", orvanta::round2(part.amount())},
                        {"transferBank", transfer ? Json(utf8(*bank)) : Json()}});
  }
  return payments;
}

}  // namespace

void SellScreen::setKeyClock(std::function<qint64()> microsNow) {
  keyClockSlot() = std::move(microsNow);
}

SellScreen::SellScreen(AppState& state, QWidget* parent)
    : QWidget(parent),
      state_(state),
      receipts_(state, this, [this] { return _load(); }),
      basket_(state.basketPath()),
      heldSales_(state, {this, &cart_, &errorText_, &products_, [this] { _redraw(); },
                         [this] { return _load(); }}),
      scanner_(keyClockMicros) {
  setObjectName(QStringLiteral("sellScreen"));
  root_ = new QVBoxLayout(this);
  root_->setContentsMargins(0, 0, 0, 0);

  header_ = new PageHeader(QStringLiteral("New sale"),
                           QStringLiteral("Scan a barcode, search, or tap an item to add it to the "
                                          "cart."));
  header_->setAction(new ShiftPanel(state_));
  // Without a basket to offer back, this cart is kept from the start; otherwise the kept one
  // stays as it is until the cashier has answered.
  const std::optional<BasketStore::Saved> saved = basket_.saved();
  basketSettled_ = !saved || !restoreBasket(saved->basket, products_);
  searchBlock_ = _buildSearchAndGrid();
  cartPanel_ = _buildCartPanel();
  _arrange(width() >= kWideLayoutWidth);
  _redraw();

  // The scanner types into whatever has the focus; watch the whole application for its bursts.
  qApp->installEventFilter(this);
  _open();
}

QCoro::Task<> SellScreen::_open() {
  QPointer<SellScreen> self(this);
  co_await _load();
  if (self) co_await _offerSavedBasket();
}

SellScreen::~SellScreen() {
  qApp->removeEventFilter(this);
  // The panel outlives the screen's own members: a quantity field that loses the focus as the
  // window closes has nothing left to commit to.
  cartPanel_->disconnect(this);
}

QString SellScreen::_currencySymbol() const {
  return state_.settings() ? state_.settings()->currencySymbol : kDefaultCurrencySymbol;
}

double SellScreen::_taxRate() const {
  return state_.settings() ? state_.settings()->taxRate : 0;
}

QString SellScreen::_role() const {
  return state_.user() ? state_.user()->role : QString();
}

// ---------------------------------------------------------------------------------------------
// Building

QWidget* SellScreen::_buildSearchAndGrid() {
  auto* block = new QWidget;
  block->setObjectName(QStringLiteral("searchBlock"));
  searchLayout_ = new QVBoxLayout(block);
  searchLayout_->setContentsMargins(0, 0, 0, 0);
  searchLayout_->setSpacing(10);

  searchField_ = new QLineEdit;
  searchField_->setObjectName(QStringLiteral("sellSearch"));
  searchField_->setPlaceholderText(QStringLiteral("Scan barcode or search by name…"));
  searchField_->setClearButtonEnabled(true);
  auto* searchIcon = new QAction(searchField_);
  searchIcon->setObjectName(QStringLiteral("searchIcon"));
  setThemedActionIcon(searchIcon, QStringLiteral("search"), &AppTokens::textMuted);
  searchField_->addAction(searchIcon, QLineEdit::LeadingPosition);
  connect(searchField_, &QLineEdit::textChanged, this, [this] {
    if (!scanPassingThrough_) _redraw();
  });
  connect(searchField_, &QLineEdit::returnPressed, this,
          [this] { _onSearchSubmit(searchField_->text()); });
  searchLayout_->addWidget(searchField_);

  countLabel_ = new QLabel;
  countLabel_->setObjectName(QStringLiteral("productCount"));
  countLabel_->setProperty("role", QStringLiteral("faint"));
  searchLayout_->addWidget(countLabel_);

  // The banner floats over the count line and the top of the grid, so that showing it never
  // moves a card from under the cashier's finger.
  _buildNotFoundBanner()->setParent(block);

  grid_ = new ProductGrid;
  return block;
}

QWidget* SellScreen::_buildNotFoundBanner() {
  banner_ = new QFrame;
  banner_->setObjectName(QStringLiteral("notFoundBanner"));
  // The fill is a token colour baked into a style sheet, so it is repainted on a theme switch.
  auto paintFill = [banner = banner_] {
    banner->setStyleSheet(QStringLiteral("#notFoundBanner { background: %1; border-radius: 10px; }")
                              .arg(tokensOf().warningSoft.name()));
  };
  paintFill();
  connect(themeNotifier(), &ThemeNotifier::themeChanged, banner_, paintFill);
  auto* row = new QHBoxLayout(banner_);
  row->setContentsMargins(12, 10, 8, 10);
  row->setSpacing(10);
  row->addWidget(makeIconLabel(QStringLiteral("info_outline"), 20, QStringLiteral("warning")));
  bannerText_ = styledLabel({}, QStringLiteral("font-size: 13px;"), "notFoundText");
  bannerText_->setProperty("tone", QStringLiteral("warning"));
  bannerText_->setWordWrap(true);
  row->addWidget(bannerText_, 1);
  notifyButton_ = new QPushButton(QStringLiteral("Notify admin"));
  notifyButton_->setObjectName(QStringLiteral("notifyAdminButton"));
  notifyButton_->setProperty("role", QStringLiteral("link"));
  connect(notifyButton_, &QPushButton::clicked, this, [this] { _notifyAdmin(); });
  row->addWidget(notifyButton_);
  notifiedLabel_ =
      styledLabel(QStringLiteral("Notified"), QStringLiteral("font-size: 12px; font-weight: 500;"),
                  "notifiedLabel");
  notifiedLabel_->setProperty("tone", QStringLiteral("success"));
  row->addWidget(notifiedLabel_);
  banner_->hide();
  return banner_;
}

// Every edit in the cart panel changes the cart, then the screen is drawn from it again.
CartPanel* SellScreen::_buildCartPanel() {
  auto* panel = new CartPanel;
  connect(panel, &CartPanel::heldSalesRequested, this,
          [this] { heldSales_.showList(_currencySymbol()); });
  connect(panel, &CartPanel::holdRequested, this, [this] { heldSales_.hold(); });
  connect(panel, &CartPanel::chargeRequested, this, [this] { _checkout(); });
  connect(panel, &CartPanel::quantityCommitted, this,
          [this](const QString& id, const QString& text) { _commitQuantity(id, text); });
  connect(panel, &CartPanel::lineRemoved, this, [this](const QString& id) {
    cart_.remove(id);
    _redraw();
  });
  connect(panel, &CartPanel::discountEdited, this, [this](const QString& text) {
    cart_.discountText = text;
    _redraw();
  });
  connect(panel, &CartPanel::consumptionChargeEdited, this, [this](const QString& text) {
    cart_.consumptionChargeText = text;
    _redraw();
  });
  connect(panel, &CartPanel::paymentMethodChosen, this, [this](const QString& method) {
    cart_.paymentMethod = method;
    if (cart_.isSplit() && cart_.payments.isEmpty()) cart_.payments = startingSplitParts();
    errorText_.clear();
    _redraw();
  });
  connect(panel, &CartPanel::tenderedEdited, this, [this](const QString& text) {
    cart_.tenderedText = text;
    errorText_.clear();  // a refusal is about what was typed before
    _redraw();
  });
  connect(panel, &CartPanel::splitPartsEdited, this, [this](QList<PaymentPart> parts) {
    cart_.payments = std::move(parts);
    errorText_.clear();
    _redraw();
  });
  connect(panel, &CartPanel::bankChosen, this, [this](const QString& bank) {
    cart_.transferBank = bank;
    _redraw();
  });
  connect(panel, &CartPanel::otherBankEdited, this, [this](const QString& text) {
    cart_.otherBankText = text;
    _redraw();
  });
  connect(panel, &CartPanel::prescriptionEdited, this, [this](const QString& text) {
    cart_.prescriptionRefText = text;
    if (errorText_.isEmpty()) return;
    errorText_.clear();
    _redraw();
  });
  return panel;
}

// Moves the persistent parts (header, search block, grid, cart) into the arrangement for the
// width: a row with their own scrolling when wide, one scrolling column when narrow. In the row
// the cart lines scroll on their own, so the totals and Charge stay in view under a long cart.
void SellScreen::_arrange(bool wide) {
  if (arranged_ && wide == wide_) return;
  arranged_ = true;
  wide_ = wide;

  if (gridScroll_ != nullptr) {
    gridScroll_->takeWidget();
    delete gridScroll_;
    gridScroll_ = nullptr;
  }
  if (cartScroll_ != nullptr) {
    cartScroll_->takeWidget();
    cartScroll_ = nullptr;
  }
  for (QWidget* part : std::initializer_list<QWidget*>{header_, searchBlock_, cartPanel_, grid_}) {
    part->setParent(this);
  }
  delete arrangement_;

  if (wide) {
    arrangement_ = new QWidget;
    auto* column = new QVBoxLayout(arrangement_);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(header_);
    auto* row = new QHBoxLayout;
    row->setSpacing(20);
    gridScroll_ = new QScrollArea;
    gridScroll_->setObjectName(QStringLiteral("gridScroll"));
    gridScroll_->setWidgetResizable(true);
    gridScroll_->setFrameShape(QFrame::NoFrame);
    gridScroll_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    gridScroll_->setWidget(grid_);
    searchLayout_->addWidget(gridScroll_, 1);
    row->addWidget(searchBlock_, 1);
    cartScroll_ = new QScrollArea;
    cartScroll_->setObjectName(QStringLiteral("cartScroll"));
    cartScroll_->setWidgetResizable(true);
    cartScroll_->setFrameShape(QFrame::NoFrame);
    cartScroll_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    cartScroll_->setFixedWidth(340);
    cartScroll_->setWidget(cartPanel_);
    row->addWidget(cartScroll_);
    column->addLayout(row, 1);
    // Four columns once there is room for them; on a smaller screen as many as fit.
    grid_->setColumns(width() >= kFourColumnsWidth ? 4 : 0);
    cartPanel_->setKeepAllLines(false);
  } else {
    auto* page = new QScrollArea;
    page->setObjectName(QStringLiteral("pageScroll"));
    page->setWidgetResizable(true);
    page->setFrameShape(QFrame::NoFrame);
    page->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto* content = new QWidget;
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(header_);
    searchLayout_->addWidget(grid_);
    column->addWidget(searchBlock_);
    column->addSpacing(20);
    column->addWidget(cartPanel_);
    column->addStretch(1);
    page->setWidget(content);
    arrangement_ = page;
    grid_->setColumns(0);
    cartPanel_->setKeepAllLines(true);
  }
  root_->addWidget(arrangement_);
  for (QWidget* part : std::initializer_list<QWidget*>{header_, searchBlock_, cartPanel_, grid_}) {
    part->show();
  }
}

void SellScreen::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  _arrange(event->size().width() >= kWideLayoutWidth);
  if (wide_) grid_->setColumns(event->size().width() >= kFourColumnsWidth ? 4 : 0);
}

// ---------------------------------------------------------------------------------------------
// Drawing from state

const QList<qsizetype>& SellScreen::_shownRows() const {
  const QString query = searchField_->text().trimmed().toLower();
  const bool sameList = filterGeneration_ == productsGeneration_;
  if (sameList && query == filterQuery_) return filterRows_;
  const qsizetype count = products_.size();

  // A longer text matches only products the shorter one matched: keep those of the rows shown
  // that still match and go on from where the last search stopped, so typing a name reads the
  // list about once in all.
  QList<qsizetype> rows;
  qsizetype next = 0;
  if (sameList && query.contains(filterQuery_)) {
    for (const qsizetype row : std::as_const(filterRows_)) {
      if (products_.matches(row, query)) rows.append(row);
    }
    next = filterScannedTo_;
  }
  while (next < count && rows.size() < kGridSize) {
    const qsizetype row = products_.nextMatch(query, next);
    if (row >= count) {
      next = count;
      break;
    }
    rows.append(row);
    next = row + 1;
  }
  filterQuery_ = query;
  filterGeneration_ = productsGeneration_;
  filterRows_ = rows;
  filterScannedTo_ = next;
  return filterRows_;
}

QList<Product> SellScreen::_filtered() const {
  QList<Product> shown;
  for (const qsizetype row : _shownRows()) shown.append(products_[row]);
  return shown;
}

void SellScreen::_redraw() {
  cart_.taxRate = _taxRate();
  const QString symbol = _currencySymbol();
  _redrawGrid();

  // Not-found banner.
  if (notFoundBarcode_) {
    const QString role = _role();
    const bool canAddProducts = role == QLatin1String("SUPER_ADMIN") ||
                                role == QLatin1String("SUPERVISOR") ||
                                role == QLatin1String("DATA_ENTRY");
    const QString quoted = QStringLiteral("Barcode \"") + *notFoundBarcode_ + QLatin1Char('"');
    bannerText_->setText(
        canAddProducts
            ? quoted + QStringLiteral(" isn't in the system. Add it from the Products screen.")
            : quoted + QStringLiteral(" isn't in the system. Notify the admin or "
                                      "manager to add it."));
    notifyButton_->setVisible(!canAddProducts && !notified_);
    notifiedLabel_->setVisible(!canAddProducts && notified_);
  }
  banner_->setVisible(notFoundBarcode_.has_value());
  _placeBanner();

  cartPanel_->redraw(cart_, {symbol, heldCount_, errorText_, busy_, grownLineId_, settledLineId_});
  grownLineId_.clear();
  settledLineId_.clear();
  _keepBasket();
}

void SellScreen::_keepBasket() {
  if (!basketSettled_) return;
  if (cart_.isEmpty()) {
    basket_.clear();
  } else {
    basket_.keep(basketJson(cart_));
  }
}

QCoro::Task<> SellScreen::_offerSavedBasket() {
  if (basketSettled_) co_return;
  const std::optional<BasketStore::Saved> saved = basket_.saved();
  std::optional<RestoredBasket> restored =
      saved ? restoreBasket(saved->basket, products_) : std::nullopt;
  if (restored && restored->cart.isEmpty() && restored->leftOut > 0 && products_.size() == 0)
    co_return;  // the products did not load: the basket waits for the next start
  if (!restored || restored->cart.isEmpty()) {
    basketSettled_ = true;
    _redraw();
    co_return;
  }
  Cart& offered = restored->cart;
  offered.taxRate = _taxRate();
  offered.activeRules = cart_.activeRules;
  dialogs::Question question{
      restoreQuestion(offered, saved->savedAt, _currencySymbol(), QDate::currentDate()),
      QStringLiteral("It was neither charged nor held. Restore brings back its items, discount "
                     "and payment details; Discard starts with an empty cart."),
      QStringLiteral("Restore"), QStringLiteral("Discard"), false};
  QPointer<SellScreen> self(this);
  QCoro::Task<bool> asking = dialogs::confirm(this, std::move(question));
  const bool restore = co_await std::move(asking);
  if (!self) co_return;
  basketSettled_ = true;
  if (restore) {
    // What was scanned while the question showed joins the basket.
    for (const CartLine& line : std::as_const(cart_.lines)) {
      const auto joined =
          std::find_if(offered.lines.begin(), offered.lines.end(),
                       [&](const CartLine& kept) { return kept.product.id == line.product.id; });
      if (joined != offered.lines.end()) {
        joined->quantity += line.quantity;
      } else {
        offered.lines.append(line);
      }
    }
    offered.activeRules = cart_.activeRules;
    cart_ = offered;
    errorText_ = restored->leftOut > 0
                     ? QString::number(restored->leftOut) +
                           QStringLiteral(
                               " item(s) from this basket are no longer available and "
                               "were left out.")
                     : QString();
  }
  _redraw();
}

void SellScreen::_redrawGrid() {
  const QList<qsizetype>& rows = _shownRows();
  QList<Product> shown;
  for (const qsizetype row : rows) shown << products_[row];
  const QString symbol = _currencySymbol();
  if (shown != shownProducts_ || symbol != shownSymbol_) {
    // A card whose product is unchanged stays: after a sale only the sold products' cards are
    // made again, not the whole grid.
    QHash<QString, ProductCard*> unchanged;
    if (symbol == shownSymbol_) {
      for (qsizetype i = 0; i < shownCards_.size(); ++i) {
        const qsizetype at = shown.indexOf(shownProducts_[i]);
        if (at >= 0) unchanged.insert(shownProducts_[i].id, shownCards_[i]);
      }
    }
    shownProducts_ = shown;
    shownSymbol_ = symbol;
    shownCards_.clear();
    QList<QWidget*> cards;
    for (const Product& product : std::as_const(shown)) {
      ProductCard* card = unchanged.take(product.id);
      if (card == nullptr) {
        card = new ProductCard(product, symbol);
        connect(card, &ProductCard::tapped, this,
                [this](const Product& tapped) { _offer(tapped); });
      }
      shownCards_.append(card);
      cards.append(card);
    }
    grid_->setCards(cards);
  }
  const auto count = rows.size();
  const QString typed = searchField_->text().trimmed();
  countLabel_->setText(count == 0 && !typed.isEmpty()
                           ? QStringLiteral("Nothing matches \"%1\".").arg(typed)
                           : QString::number(count) + QStringLiteral(" item") +
                                 (count == 1 ? QString() : QStringLiteral("s")));
}

// ---------------------------------------------------------------------------------------------
// Cart and search

void SellScreen::_addToCart(const Product& product) {
  notFoundBarcode_.reset();
  notified_ = false;
  errorText_.clear();
  cart_.add(product);
  grownLineId_ = product.id;
}

QCoro::Task<> SellScreen::_offer(Product product) {
  QPointer<SellScreen> self(this);
  QCoro::Task<bool> asking = _stockAllows(product, cart_.quantityOf(product.id) + 1);
  const bool allowed = co_await std::move(asking);
  if (!self) co_return;
  if (allowed) _addToCart(product);
  _redraw();
}

QCoro::Task<bool> SellScreen::_stockAllows(Product product, int wanted) {
  if (!orvanta::beyondStock(product.unlimitedStock, product.stockQty, wanted)) co_return true;
  const std::string name = product.name.toStdString();
  if (!orvanta::maySellBeyondStock(_role().toStdString())) {
    errorText_ =
        QString::fromStdString(orvanta::beyondStockRefusal(name, product.stockQty, wanted));
    co_return false;
  }
  QPointer<SellScreen> self(this);
  dialogs::Question question{
      QStringLiteral("Out of stock — sell anyway?"),
      QString::fromStdString(orvanta::stockShortfallText(name, product.stockQty, wanted)) +
          QStringLiteral(" Selling it takes the stock below zero."),
      QStringLiteral("Sell anyway")};
  question.destructive = false;
  QCoro::Task<bool> asking = dialogs::confirm(this, std::move(question));
  const bool confirmed = co_await std::move(asking);
  co_return !self.isNull() && confirmed;
}

QCoro::Task<> SellScreen::_commitQuantity(QString productId, QString text) {
  const auto line = std::find_if(cart_.lines.cbegin(), cart_.lines.cend(),
                                 [&](const CartLine& l) { return l.product.id == productId; });
  if (line == cart_.lines.cend()) co_return;  // removed meanwhile
  const int current = line->quantity;
  // The stock as last loaded; the line keeps the product as it was when added.
  const Product* loaded = products_.byId(productId);
  const Product product = loaded != nullptr ? *loaded : line->product;
  const QString typed = text.trimmed();
  const auto quantity = readLineQuantity(typed);
  settledLineId_ = productId;
  if (typed.isEmpty() || quantity == current) {
    _redraw();  // nothing to change: the field shows the quantity again
    co_return;
  }
  if (!quantity) {
    errorText_ = lineQuantityRefusal(product);
    _redraw();
    co_return;
  }
  if (*quantity > current) {
    QPointer<SellScreen> self(this);
    QCoro::Task<bool> asking = _stockAllows(product, *quantity);
    const bool allowed = co_await std::move(asking);
    if (!self) co_return;
    settledLineId_ = productId;
    if (!allowed) {
      _redraw();
      co_return;
    }
  }
  errorText_.clear();
  cart_.setQuantityText(productId, typed);
  _redraw();
}

QCoro::Task<> SellScreen::_load(bool everything) {
  QPointer<SellScreen> self(this);
  ApiClient* api = state_.api();
  if (api == nullptr) co_return;
  const int load = ++loadsStarted_;
  try {
    // Once a list is held, only what changed since is asked for; the server answers the whole
    // list when it does not know the version. Read, and a whole list indexed, on a worker while
    // it arrives; a delta is small and changes the held index in place.
    // Started in its own statement: GCC 12 destroys temporaries of a co_await expression twice.
    auto reading = orvanta::readCatalogue(*api, catalogueVersion_);
    orvanta::CatalogueAnswer result = co_await std::move(reading);
    if (!self) co_return;
    orvanta::ProductList& list = result.list;
    std::optional<orvanta::ProductSearchIndex>& whole = result.whole;
    if (load > loadShown_) {
      loadShown_ = load;
      catalogueVersion_ = list.version;
      if (whole) {
        std::swap(products_, *whole);
        ++productsGeneration_;
      } else if (!list.products.isEmpty() || !list.removed.isEmpty()) {
        products_.apply(list);
        ++productsGeneration_;
      }
      _redraw();
    }
    if (whole) releaseOffThread(std::move(*whole));
  } catch (...) {
    co_return;  // the previous lists stay
  }
  try {
    const Json answer = co_await api->listActiveDiscounts();
    if (!self) co_return;
    cart_.activeRules =
        listFromJson<DiscountRule>(answer.contains("rules") ? answer["rules"] : Json(), "rules");
    _redraw();
  } catch (...) {
  }
  // The tax rate and currency the cart prices with may have been changed on another till.
  try {
    co_await state_.reloadSettings();
    if (!self) co_return;
    _redraw();
  } catch (...) {
  }
  if (!self || !everything) co_return;
  try {
    const Json answer = co_await api->listPrinters();
    if (!self) co_return;
    printers_ = listFromJson<PrinterConfig>(
        answer.contains("printers") ? answer["printers"] : Json(), "printers");
    _redraw();
  } catch (...) {
  }
  if (!self) co_return;
  try {
    const Json answer = co_await api->listHeldSales();
    if (!self) co_return;
    const auto held = answer.find("heldSales");
    if (held != answer.end() && held->is_array()) {
      heldCount_ = static_cast<int>(held->size());
      _redraw();
    }
  } catch (...) {
  }
}

QCoro::Task<> SellScreen::_onBarcodeSubmit(QString code) {
  code = code.trimmed();
  if (code.isEmpty()) co_return;
  notFoundBarcode_.reset();
  errorText_.clear();
  notified_ = false;
  QPointer<SellScreen> self(this);
  // A loaded product's code goes into the cart before anything is drawn, so the screen is
  // drawn once for the scan.
  if (const Product* found = products_.byBarcode(code)) {
    const Product product = *found;
    // Emptied before a stock question, which the code would otherwise stand behind as a search.
    scanPassingThrough_ = true;
    searchField_->clear();
    scanPassingThrough_ = false;
    QCoro::Task<bool> asking = _stockAllows(product, cart_.quantityOf(product.id) + 1);
    const bool allowed = co_await std::move(asking);
    if (!self) co_return;
    if (allowed) _addToCart(product);
    _redraw();
    co_return;
  }
  _redraw();

  ApiClient* api = state_.api();
  if (api == nullptr) co_return;
  Json answer;
  try {
    answer = co_await api->lookupBarcode(code);
  } catch (...) {
    co_return;  // a failed lookup is silent
  }
  if (!self) co_return;
  const auto found = answer.find("found");
  if (found != answer.end() && found->is_boolean() && found->get<bool>()) {
    std::optional<Product> product;
    try {
      product = Product::fromJson(answer.contains("product") ? answer["product"] : Json());
    } catch (...) {
      co_return;
    }
    QCoro::Task<bool> asking = _stockAllows(*product, cart_.quantityOf(product->id) + 1);
    const bool allowed = co_await std::move(asking);
    if (!self) co_return;
    if (allowed) _addToCart(*product);
    searchField_->clear();
  } else {
    notFoundBarcode_ = code;
    // The banner names the code; the field is ready for the next scan.
    searchField_->clear();
  }
  _redraw();
}

QCoro::Task<> SellScreen::_onSearchSubmit(QString text) {
  text = text.trimmed();
  if (text.isEmpty()) co_return;
  if (products_.byBarcode(text) != nullptr) {
    co_await _onBarcodeSubmit(text);
    co_return;
  }
  // The grid shows what the text matches: exactly one product is the one the cashier means,
  // several are theirs to pick from.
  const QList<qsizetype>& rows = _shownRows();
  if (rows.size() == 1) {
    const Product product = products_[rows.first()];
    notFoundBarcode_.reset();
    notified_ = false;
    QPointer<SellScreen> self(this);
    QCoro::Task<bool> asking = _stockAllows(product, cart_.quantityOf(product.id) + 1);
    const bool allowed = co_await std::move(asking);
    if (!self) co_return;
    if (allowed) {
      _addToCart(product);
      searchField_->clear();
    }
    _redraw();
    co_return;
  }
  if (!rows.isEmpty()) co_return;

  // Digits typed in full are a code: looked up, and when the system lacks it the banner offers
  // to tell the admins. A name that nothing matches is only a search that found nothing, as the
  // count line says; still, a product added since the list was loaded may have it as its code.
  const bool digits = text.size() >= orvanta::ScanBurstDetector::kMinScanLength &&
                      std::all_of(text.begin(), text.end(), [](QChar c) { return c.isDigit(); });
  if (digits) {
    co_await _onBarcodeSubmit(text);
    co_return;
  }
  notFoundBarcode_.reset();
  notified_ = false;
  _redraw();
  QPointer<SellScreen> self(this);
  ApiClient* api = state_.api();
  if (api == nullptr) co_return;
  std::optional<Product> product;
  try {
    const Json answer = co_await api->lookupBarcode(text);
    const auto found = answer.find("found");
    if (found != answer.end() && found->is_boolean() && found->get<bool>())
      product = Product::fromJson(answer.contains("product") ? answer["product"] : Json());
  } catch (...) {
    co_return;
  }
  if (!self || !product) co_return;
  QCoro::Task<bool> asking = _stockAllows(*product, cart_.quantityOf(product->id) + 1);
  const bool allowed = co_await std::move(asking);
  if (!self) co_return;
  if (allowed) {
    _addToCart(*product);
    searchField_->clear();
  }
  _redraw();
}

bool SellScreen::eventFilter(QObject* watched, QEvent* event) {
  // Every key press from the system reaches the window object first and is then forwarded to
  // the focus widget and its parents, each a delivery this filter sees again: look at the
  // window's copy only, so that each key counts once.
  if (event->type() == QEvent::KeyPress && watched->isWindowType()) {
    if (_handleHardwareKey(event)) return true;
  }
  if ((watched == countLabel_ || watched == searchBlock_) &&
      (event->type() == QEvent::Move || event->type() == QEvent::Resize)) {
    _placeBanner();
  }
  return QWidget::eventFilter(watched, event);
}

void SellScreen::_placeBanner() {
  if (banner_->isHidden()) return;
  const int width = searchBlock_->width();
  const int height =
      banner_->hasHeightForWidth() ? banner_->heightForWidth(width) : banner_->sizeHint().height();
  banner_->setGeometry(0, countLabel_->y(), width, height);
  banner_->raise();
}

bool SellScreen::_handleHardwareKey(QEvent* event) {
  if (event->type() != QEvent::KeyPress) return false;
  const auto* key = static_cast<QKeyEvent*>(event);
  // The key goes to the focus widget: a burst is what went into one of them.
  const orvanta::ScanBurstDetector::Verdict verdict =
      scanner_.keyPressed(key->key(), key->text(), QApplication::focusWidget());
  if (verdict.burstBegins) _rememberBurstField();
  if (!verdict.scan) return false;

  // Taken here also when the search field has the focus, so that its own Enter is always typed:
  // a search typed before the scan is not part of the code.
  const QString taken = *verdict.scan;
  _restoreBurstField();
  // The grid is not drawn for the code on its way through the field: a known code empties the
  // field again at once, and the submit draws the screen for an unknown one.
  scanPassingThrough_ = true;
  searchField_->setText(taken);
  scanPassingThrough_ = false;
  _onBarcodeSubmit(taken);
  return true;
}

void SellScreen::_rememberBurstField() {
  burstQuantities_.clear();
  for (const CartLine& line : std::as_const(cart_.lines))
    burstQuantities_.insert(line.product.id, line.quantity);
  burstField_ = qobject_cast<QLineEdit*>(QApplication::focusWidget());
  if (burstField_ == nullptr) return;
  burstFieldText_ = burstField_->text();
  burstFieldCursor_ = burstField_->cursorPosition();
}

// The scanner's characters also reached the focused field (the key handler cannot hold them
// back before it knows a burst is a scan): the field gets its text back, and whatever follows
// its edits (the cart's discount, a line's quantity, a form's draft) hears of it as an edit.
void SellScreen::_restoreBurstField() {
  QLineEdit* field = burstField_;
  burstField_ = nullptr;
  if (field == nullptr || field == searchField_ || field->text() == burstFieldText_) return;
  // A quantity field read the digits as counts on their way through: the counts come back
  // too, also when the text the field gets back is not a count (a field being retyped).
  for (CartLine& line : cart_.lines)
    line.quantity = burstQuantities_.value(line.product.id, line.quantity);
  field->setText(burstFieldText_);
  field->setCursorPosition(burstFieldCursor_);
  Q_EMIT field->textEdited(burstFieldText_);
}

QCoro::Task<> SellScreen::_notifyAdmin() {
  if (!notFoundBarcode_) co_return;
  const QString code = *notFoundBarcode_;
  QPointer<SellScreen> self(this);
  ApiClient* api = state_.api();
  if (api == nullptr) co_return;
  try {
    co_await api->reportMissingProduct(code);
  } catch (...) {
    co_return;
  }
  // A newer scan may have replaced the code meanwhile; the flag belongs to the code reported.
  if (!self || notFoundBarcode_ != code) co_return;
  notified_ = true;
  _redraw();
}

// ---------------------------------------------------------------------------------------------
// Checkout

QCoro::Task<> SellScreen::_checkout() {
  errorText_.clear();
  if (cart_.isEmpty()) {
    errorText_ = QStringLiteral("Add at least one item to the cart.");
    _redraw();
    co_return;
  }
  if (cart_.paymentMethod == kCash && !cart_.tenderCoversTotal()) {
    errorText_ = QStringLiteral("Amount tendered is less than the total due.");
    _redraw();
    co_return;
  }
  if (cart_.needsPrescriptionRef() && cart_.prescriptionRefText.trimmed().isEmpty()) {
    errorText_ = QStringLiteral(
        "This sale includes a prescription-only item — enter a prescription/doctor reference.");
    _redraw();
    co_return;
  }
  busy_ = true;
  _redraw();

  QPointer<SellScreen> self(this);
  std::exception_ptr failure;
  try {
    Json items = Json::array();
    for (const CartLine& line : std::as_const(cart_.lines)) {
      items.push_back({{"productId", utf8(line.product.id)}, {"quantity", line.quantity}});
    }
    Json body = {{"items", items},
                 {"discountAmount", cart_.discount()},
                 {"consumptionCharge", cart_.consumptionCharge()},
                 {"paymentMethod", utf8(cart_.paymentMethod)}};
    if (cart_.paymentMethod == kCash) body["amountTendered"] = cart_.tendered();
    if (cart_.isSplit()) body["payments"] = splitPaymentsJson(cart_.payments);
    if (const auto bank = cart_.resolvedBank();
        cart_.paymentMethod == kTransfer && bank && !bank->isEmpty()) {
      body["transferBank"] = utf8(*bank);
    }
    if (cart_.needsPrescriptionRef())
      body["prescriptionRef"] = utf8(cart_.prescriptionRefText.trimmed());
    if (cart_.heldSaleId) body["heldSaleId"] = utf8(*cart_.heldSaleId);

    ApiClient* api = state_.api();
    if (api == nullptr) throw std::runtime_error("Not connected to the backend.");
    const Json answer = co_await api->createSale(body, cart_.idempotencyKey);
    if (!self) co_return;  // the sale is stored; this screen is gone

    const auto stored = answer.find("receipt");
    if (stored == answer.end() || !stored->is_object()) {
      throw std::runtime_error("The sale was stored, but its receipt was missing from the answer.");
    }
    Json receipt = *stored;
    const auto rule = answer.find("appliedDiscountRule");
    receipt["appliedDiscountRule"] = rule != answer.end() ? *rule : Json();

    // The sale is stored: the next customer's cart starts now, so what is scanned while the
    // sale-complete dialog shows goes into it.
    const bool closedHeldSale = cart_.heldSaleId.has_value();
    cart_.reset();
    _redraw();
    receipts_.print(receipt, defaultPrinter(printers_));  // runs alongside the dialog
    if (!self) co_return;
    co_await receipts_.show(receipt);
    if (!self) co_return;
    // A sale leaves the printers as they were, and the held sales unless it closed one.
    co_await _load(closedHeldSale);
  } catch (...) {
    failure = std::current_exception();
  }
  if (!self) co_return;
  if (failure) errorText_ = failureText(failure);
  busy_ = false;
  _redraw();
}
