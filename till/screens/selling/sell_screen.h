#pragma once

// The point-of-sale screen: product search and barcode entry on the left, the cart with its
// totals and payment controls on the right (stacked below on a narrow window). Checkout stores
// the sale at the backend, starts the receipt print, shows the sale-complete dialog and starts
// the next sale; a cart can be held and resumed later. The cart is also kept on disk as it
// changes, and the next sell screen offers it back when the till ended without selling it.
//
// While the screen exists it watches every key press of the application, so a barcode scanner
// (which types like a keyboard, fast, ending with Enter) works whichever field has the focus.

#include <QCoro/QCoroTask>
#include <QHash>
#include <QList>
#include <QPointer>
#include <QWidget>
#include <functional>
#include <optional>

#include "models/models.h"
#include "models/product_search_index.h"
#include "models/scan_burst_detector.h"
#include "screens/selling/cart.h"
#include "screens/selling/held_sales_flow.h"
#include "screens/selling/receipt_printing.h"
#include "state/basket_store.h"

class AppState;
class CartPanel;
class PageHeader;
class ProductCard;
class ProductGrid;
class QFrame;
class QLabel;
class QLineEdit;
class QPushButton;
class QScrollArea;
class QVBoxLayout;

class SellScreen : public QWidget {
  Q_OBJECT
 public:
  explicit SellScreen(AppState& state, QWidget* parent = nullptr);
  ~SellScreen() override;

  // Below this width the search block and the cart are stacked in one scrolling column.
  static constexpr int kWideLayoutWidth = 640;
  // From this width the product grid has four columns; below it, as many as fit.
  static constexpr int kFourColumnsWidth = 860;
  // The clock the scanner burst window is measured with, in microseconds; tests drive their
  // own. None restores the steady clock.
  static void setKeyClock(std::function<qint64()> microsNow);

  const Cart& cart() const { return cart_; }
  const orvanta::ProductSearchIndex& products() const { return products_; }
  const QList<PrinterConfig>& printers() const { return printers_; }
  bool isWideLayout() const { return wide_; }
  bool isBusy() const { return busy_; }

  // What the grid shows: the first 12 products, or the first 12 that match the search text.
  QList<Product> _filtered() const;
  static constexpr qsizetype kGridSize = 12;

  // Reloads the products (only what changed once a list is held), the discount rules and the
  // business settings; with
  // `everything`, also the printers and the held sales, which a plain sale does not change.
  QCoro::Task<> _load(bool everything = true);
  // A scanned (or fully typed) code: the product with that barcode joins the cart.
  QCoro::Task<> _onBarcodeSubmit(QString code);
  // Enter typed in the search field: a barcode, or the one product the text matches, joins the
  // cart; a name that matches nothing is not taken for a barcode.
  QCoro::Task<> _onSearchSubmit(QString text);
  QCoro::Task<> _notifyAdmin();
  QCoro::Task<> _checkout();
  // Once the lists are loaded, offers the basket kept on disk back (when the till ended without
  // a sale); from then on the cart is kept there as it changes.
  QCoro::Task<> _offerSavedBasket();

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  // Scanner bursts: true when the key event was taken as the end of a scan.
  bool _handleHardwareKey(QEvent* event);
  void _rememberBurstField();
  void _restoreBurstField();
  void _addToCart(const Product& product);
  // Adds one more of the product, asking first when the cart would hold more than its stock.
  QCoro::Task<> _offer(Product product);
  // Whether the cart may hold `wanted` of the product: at once while the stock covers them;
  // beyond it a supervisor or admin is asked, and anyone else is told why not (the error text).
  QCoro::Task<bool> _stockAllows(Product product, int wanted);
  // A quantity the cashier finished typing into a line's field.
  QCoro::Task<> _commitQuantity(QString productId, QString text);
  QCoro::Task<> _open();
  // The cart on disk, or none once it is empty (sold, held or emptied).
  void _keepBasket();
  void _redraw();
  void _arrange(bool wide);
  // Lays the not-found banner over the count line, as wide as the search block.
  void _placeBanner();
  void _redrawGrid();
  // Positions in `products_` of what the grid shows; kept until the text or the list changes,
  // so the redraws that follow one keystroke or one scan read the list once.
  const QList<qsizetype>& _shownRows() const;
  QString _currencySymbol() const;
  double _taxRate() const;
  QString _role() const;

  QWidget* _buildSearchAndGrid();
  QWidget* _buildNotFoundBanner();
  CartPanel* _buildCartPanel();

  AppState& state_;

  // Loaded lists. The products with what search and scans look up in them: built on a worker
  // from a whole list, changed in place by a delta.
  orvanta::ProductSearchIndex products_;
  // Loads can overlap (a sale and a held sale in quick succession); the latest started wins.
  int loadsStarted_ = 0;
  int loadShown_ = 0;
  // The catalogue version the list holds; reloads ask only for what changed since.
  std::optional<qint64> catalogueVersion_;
  QList<PrinterConfig> printers_;
  int heldCount_ = 0;

  // Cart and flags.
  Cart cart_;
  BasketStore basket_;
  bool basketSettled_ = false;  // the kept basket was offered, or there was none
  std::optional<QString> notFoundBarcode_;
  bool notified_ = false;
  QString errorText_;
  bool busy_ = false;

  // The receipt at checkout, and holding and resuming sales: they work on the state above.
  SaleReceipts receipts_;
  HeldSalesFlow heldSales_;

  // Scanner bursts.
  orvanta::ScanBurstDetector scanner_;
  bool scanPassingThrough_ = false;
  // The field that had the focus when the current burst began, and its text then: a burst
  // taken as a scan gives the field its text back.
  QPointer<QLineEdit> burstField_;
  QString burstFieldText_;
  int burstFieldCursor_ = 0;
  QHash<QString, int> burstQuantities_;  // each line's quantity when the burst began
  // The cart line a scan or tap just grew: its quantity field shows the new count even while
  // the cursor is in it.
  QString grownLineId_;
  // The cart line whose typed quantity was just taken or refused: its field shows the quantity
  // in force.
  QString settledLineId_;

  // Arrangement.
  bool wide_ = false;
  bool arranged_ = false;
  QVBoxLayout* root_ = nullptr;
  QWidget* arrangement_ = nullptr;
  PageHeader* header_ = nullptr;
  QWidget* searchBlock_ = nullptr;
  QVBoxLayout* searchLayout_ = nullptr;
  QScrollArea* gridScroll_ = nullptr;
  QScrollArea* cartScroll_ = nullptr;
  CartPanel* cartPanel_ = nullptr;

  // Search block.
  QLineEdit* searchField_ = nullptr;
  QFrame* banner_ = nullptr;
  QLabel* bannerText_ = nullptr;
  QPushButton* notifyButton_ = nullptr;
  QLabel* notifiedLabel_ = nullptr;
  QLabel* countLabel_ = nullptr;
  ProductGrid* grid_ = nullptr;
  QList<Product> shownProducts_;    // what the cards show: rebuilt only when one of them changed
  QList<ProductCard*> shownCards_;  // the grid's cards, one for each of shownProducts_
  QString shownSymbol_;
  int productsGeneration_ = 0;
  mutable QString filterQuery_;
  mutable int filterGeneration_ = -1;
  mutable QList<qsizetype> filterRows_;
  mutable qsizetype filterScannedTo_ = 0;  // rows before it were all looked at
};
