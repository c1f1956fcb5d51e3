#include "screens/shell/first_run_setup_screen.h"

#include <QAction>
#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>
#include <algorithm>

#include "screens/common/form_parts.h"
#include "screens/common/pricing.h"
#include "screens/settings/settings_form.h"
#include "state/app_state.h"
#include "widgets/busy_ring.h"
#include "widgets/error_banner.h"
#include "widgets/section_card.h"

namespace {

constexpr int kMinPasswordLength = 6;

struct ProfileChoice {
  const char* value;
  const char* label;
};

constexpr ProfileChoice kProfiles[] = {
    {"RETAIL", "Retail / supermarket"},
    {"PHARMACY", "Pharmacy"},
    {"RESTAURANT", "Restaurant"},
    {"HOTEL", "Hotel / service apartment"},
};

}  // namespace

FirstRunSetupScreen::FirstRunSetupScreen(AppState& state, QWidget* parent)
    : QWidget(parent), state_(state) {
  setObjectName(QStringLiteral("firstRunSetupScreen"));
  auto* outer = new QVBoxLayout(this);
  outer->setContentsMargins(0, 0, 0, 0);

  auto* scroll = new QScrollArea;
  scroll->setWidgetResizable(true);
  scroll->setFrameShape(QFrame::NoFrame);
  outer->addWidget(scroll);

  auto* column = new QWidget;
  scroll->setWidget(column);
  auto* columnLayout = new QVBoxLayout(column);
  columnLayout->setContentsMargins(24, 32, 24, 32);
  columnLayout->addStretch(1);

  auto* card = new SectionCard(24);
  card->setMaximumWidth(420);
  card->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
  auto* centre = new QHBoxLayout;
  centre->addStretch(1);
  centre->addWidget(card, 100);
  centre->addStretch(1);
  columnLayout->addLayout(centre);
  columnLayout->addStretch(1);

  QVBoxLayout* layout = card->bodyLayout();
  layout->setSpacing(0);

  auto* welcome = new QHBoxLayout;
  welcome->setSpacing(6);
  welcome->addWidget(makeIconLabel(QStringLiteral("storefront"), 16, QStringLiteral("accent")));
  welcome->addWidget(spacedCaption(QStringLiteral("Welcome to Orvanta"), QStringLiteral("faint")));
  welcome->addStretch(1);
  layout->addLayout(welcome);
  layout->addSpacing(10);

  auto* title = new QLabel(QStringLiteral("Set up this till"));
  title->setProperty("role", QStringLiteral("headline"));
  layout->addWidget(title);
  layout->addSpacing(6);

  auto* intro = new QLabel(QStringLiteral(
      "This machine has no business set up yet. Create your store and your own super admin "
      "login to get started — this only happens once."));
  intro->setProperty("role", QStringLiteral("muted"));
  intro->setWordWrap(true);
  layout->addWidget(intro);
  layout->addSpacing(22);

  businessName_ =
      addLabelledField(layout, QStringLiteral("Business name"), QStringLiteral("storefront"),
                       QStringLiteral("businessNameField"));
  layout->addSpacing(14);

  auto* profileLabel = new QLabel(QStringLiteral("What kind of business is this?"));
  profileLabel->setProperty("role", QStringLiteral("field"));
  layout->addWidget(profileLabel);
  layout->addSpacing(4);
  profileBox_ = new QComboBox;
  profileBox_->setObjectName(QStringLiteral("profileField"));
  profileBox_->setAccessibleName(profileLabel->text());
  profileLabel->setBuddy(profileBox_);
  for (const ProfileChoice& choice : kProfiles)
    profileBox_->addItem(QString::fromUtf8(choice.label), QString::fromLatin1(choice.value));
  connect(profileBox_, &QComboBox::currentIndexChanged, this,
          [this](int index) { profile_ = profileBox_->itemData(index).toString(); });
  layout->addWidget(profileBox_);
  layout->addSpacing(4);
  auto* profileNote = new QLabel(QStringLiteral(
      "Switches on module-specific screens and fields — you can change this later."));
  profileNote->setProperty("role", QStringLiteral("faint"));
  profileNote->setWordWrap(true);
  layout->addWidget(profileNote);
  layout->addSpacing(14);

  // Asked here so that the first sale is taxed and priced in the shop's own money.
  taxRate_ = addLabelledField(layout, QStringLiteral("VAT rate (%)"), QStringLiteral("percent"),
                              QStringLiteral("taxRateField"));
  taxRate_->setInputMethodHints(Qt::ImhFormattedNumbersOnly);
  taxRate_->setPlaceholderText(QStringLiteral("e.g. 7.5"));
  layout->addSpacing(4);
  auto* taxNote = new QLabel(
      QStringLiteral("Added to every sale — enter 0 if you don't charge VAT. You can change it "
                     "later in Settings."));
  taxNote->setProperty("role", QStringLiteral("faint"));
  taxNote->setWordWrap(true);
  layout->addWidget(taxNote);
  layout->addSpacing(14);

  auto* currencyLabel = new QLabel(QStringLiteral("Currency"));
  currencyLabel->setProperty("role", QStringLiteral("field"));
  layout->addWidget(currencyLabel);
  layout->addSpacing(4);
  currencyBox_ = new QComboBox;
  currencyBox_->setObjectName(QStringLiteral("currencyField"));
  currencyBox_->setAccessibleName(currencyLabel->text());
  currencyLabel->setBuddy(currencyBox_);
  for (const settings_form::Choice& choice : settings_form::currencies())
    currencyBox_->addItem(choice.label, choice.value);
  currencyBox_->setCurrentIndex(std::max(0, currencyBox_->findData(currency_)));
  connect(currencyBox_, &QComboBox::currentIndexChanged, this,
          [this](int index) { currency_ = currencyBox_->itemData(index).toString(); });
  layout->addWidget(currencyBox_);
  layout->addSpacing(22);

  layout->addWidget(
      spacedCaption(QStringLiteral("Your super admin login"), QStringLiteral("caption")));
  layout->addSpacing(10);

  ownerName_ = addLabelledField(layout, QStringLiteral("Your name"), QStringLiteral("person"),
                                QStringLiteral("ownerNameField"));
  layout->addSpacing(14);
  ownerEmail_ = addLabelledField(layout, QStringLiteral("Email"), QStringLiteral("alternate_email"),
                                 QStringLiteral("ownerEmailField"));
  ownerEmail_->setInputMethodHints(Qt::ImhEmailCharactersOnly | Qt::ImhNoAutoUppercase);
  layout->addSpacing(14);
  password_ = addLabelledField(layout, QStringLiteral("Password"), QStringLiteral("lock"),
                               QStringLiteral("passwordField"));
  eye_ = password_->addAction(QIcon(), QLineEdit::TrailingPosition);
  eye_->setObjectName(QStringLiteral("togglePassword"));
  connect(eye_, &QAction::triggered, this, [this] {
    hidePasswords_ = !hidePasswords_;
    _redraw();
  });
  layout->addSpacing(14);
  confirm_ = addLabelledField(layout, QStringLiteral("Confirm password"), QStringLiteral("lock"),
                              QStringLiteral("confirmPasswordField"));
  connect(confirm_, &QLineEdit::returnPressed, this, [this] { _submit(); });

  setFocusProxy(businessName_);
  // An error is about what was typed: typing again takes it away.
  for (QLineEdit* field : {businessName_, taxRate_, ownerName_, ownerEmail_, password_, confirm_}) {
    connect(field, &QLineEdit::textEdited, this, [this] {
      if (error_.isEmpty()) return;
      error_.clear();
      _redraw();
    });
  }

  banner_ = new ErrorBanner;
  layout->addWidget(banner_);
  layout->addSpacing(20);

  create_ = new QPushButton(QStringLiteral("Create store and sign in"));
  create_->setObjectName(QStringLiteral("createButton"));
  create_->setProperty("role", QStringLiteral("primary"));
  create_->setFixedHeight(46);
  create_->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
  connect(create_, &QPushButton::clicked, this, [this] { _submit(); });
  layout->addWidget(create_);

  _redraw();
}

FirstRunSetupScreen::Problem FirstRunSetupScreen::_firstProblem() const {
  if (businessName_->text().trimmed().isEmpty())
    return {QStringLiteral("Enter your business name."), businessName_};
  if (taxRate_->text().trimmed().isEmpty())
    return {QStringLiteral("Enter the VAT rate (0 if you don't charge VAT)."), taxRate_};
  if (const std::optional<double> rate = catalogue::readNumber(taxRate_->text());
      !rate || *rate < 0 || *rate > 100)
    return {QStringLiteral("VAT rate must be a number from 0 to 100."), taxRate_};
  if (ownerName_->text().trimmed().isEmpty() || ownerEmail_->text().trimmed().isEmpty())
    return {QStringLiteral("Enter your name and email — this becomes your super admin login."),
            ownerName_->text().trimmed().isEmpty() ? ownerName_ : ownerEmail_};
  if (password_->text().size() < kMinPasswordLength)
    return {QStringLiteral("Password must be at least 6 characters."), password_};
  if (confirm_->text() != password_->text())
    return {QStringLiteral("Passwords don't match."), confirm_};
  return {};
}

QCoro::Task<> FirstRunSetupScreen::_submit() {
  if (busy_) co_return;
  const Problem problem = _firstProblem();
  error_ = problem.message;
  if (!error_.isEmpty()) {
    _redraw();
    problem.field->setFocus(Qt::OtherFocusReason);
    co_return;
  }
  busy_ = true;
  _redraw();

  QPointer<FirstRunSetupScreen> self(this);
  AppState& state = state_;
  QString failure;
  try {
    co_await state.completeSetup(businessName_->text().trimmed(), profile_,
                                 ownerName_->text().trimmed(), ownerEmail_->text().trimmed(),
                                 password_->text(), catalogue::readNumber(taxRate_->text()),
                                 currency_);
  } catch (const std::exception& e) {
    failure = QString::fromUtf8(e.what());
  }
  if (!self) co_return;
  error_ = failure;
  busy_ = false;
  _redraw();
}

void FirstRunSetupScreen::_redraw() {
  const QLineEdit::EchoMode echo = hidePasswords_ ? QLineEdit::Password : QLineEdit::Normal;
  password_->setEchoMode(echo);
  confirm_->setEchoMode(echo);
  setThemedActionIcon(
      eye_, hidePasswords_ ? QStringLiteral("visibility") : QStringLiteral("visibility_off"),
      &AppTokens::textMuted);
  eye_->setToolTip(hidePasswords_ ? QStringLiteral("Show passwords")
                                  : QStringLiteral("Hide passwords"));
  banner_->setMessage(error_);
  setButtonBusy(create_, busy_);
}
