#include "screens/reports/activity_log_screen.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

#include "screens/common/report_parts.h"
#include "state/app_state.h"
#include "widgets/ui.h"

using report_parts::textLabel;

namespace {

QLineEdit* labelledField(QHBoxLayout* row, const QString& label, const QString& name) {
  auto* column = new QVBoxLayout;
  column->setSpacing(4);
  auto* caption = new QLabel(label);
  setStyleRole(caption, QStringLiteral("field"));
  column->addWidget(caption);
  auto* field = new QLineEdit;
  field->setObjectName(name);
  field->setPlaceholderText(label);
  caption->setBuddy(field);
  column->addWidget(field);
  row->addLayout(column, 1);
  return field;
}

}  // namespace

QString activityActionText(const QString& code) {
  QString words = code.trimmed().toLower();
  words.replace(u'_', u' ');
  if (!words.isEmpty()) words[0] = words[0].toUpper();
  return words;
}

ActivityLogScreen::ActivityLogScreen(AppState& state, QWidget* parent)
    : QWidget(parent), state_(state) {
  setObjectName(QStringLiteral("activityLogScreen"));
  QVBoxLayout* page = scrollingPage(this);

  page->addWidget(new PageHeader(
      QStringLiteral("Activity log"),
      QStringLiteral(
          "Every action, by every staff member — append-only, cannot be edited or deleted.")));

  auto* filter = new SectionCard(20);
  auto* fields = new QHBoxLayout;
  fields->setSpacing(12);
  actorName_ =
      labelledField(fields, QStringLiteral("Staff name"), QStringLiteral("staffNameField"));
  action_ = labelledField(fields, QStringLiteral("Action"), QStringLiteral("actionField"));
  filterButton_ = new QPushButton(QStringLiteral("Filter"));
  filterButton_->setObjectName(QStringLiteral("filterButton"));
  setStyleRole(filterButton_, QStringLiteral("primary"));
  fields->addWidget(filterButton_, 0, Qt::AlignBottom);
  filter->bodyLayout()->addLayout(fields);
  page->addWidget(filter);
  connect(filterButton_, &QPushButton::clicked, this, [this] { _load(); });

  auto* list = new SectionCard(20);
  empty_ = textLabel(QStringLiteral("No matching activity."), 13, 400, QStringLiteral("faint"));
  empty_->setObjectName(QStringLiteral("noActivity"));
  list->bodyLayout()->addWidget(empty_);
  rows_ = new QVBoxLayout;
  rows_->setSpacing(0);
  list->bodyLayout()->addLayout(rows_);
  page->addWidget(list);
  page->addStretch(1);

  _redraw();
  _load();
}

QList<QWidget*> ActivityLogScreen::logRows() const {
  QList<QWidget*> rows;
  for (int i = 0; i < rows_->count(); ++i)
    if (QWidget* row = rows_->itemAt(i)->widget();
        row && row->objectName() == QStringLiteral("logRow"))
      rows.append(row);
  return rows;
}

QCoro::Task<> ActivityLogScreen::_load() {
  ApiClient* api = state_.api();
  if (!api) co_return;
  // The texts go out exactly as typed: a leading space is part of what the user asked for.
  const QString action = action_->text();
  const QString actorName = actorName_->text();
  // Only the answer to the latest press may fill the list, so a slow earlier answer never
  // shows entries for a filter that is no longer in the fields.
  const int generation = ++loadGeneration_;
  QPointer<ActivityLogScreen> self(this);
  QList<ActivityLogEntry> entries;
  try {
    const ApiClient::Json answer = co_await api->activityLog(action, actorName);
    if (answer.contains("logs") && !answer.at("logs").is_null())
      entries = listFromJson<ActivityLogEntry>(answer.at("logs"), "ActivityLogEntry");
  } catch (const std::exception&) {
    co_return;  // the list keeps what it showed
  }
  if (!self || generation != self->loadGeneration_) co_return;
  self->entries_ = entries;
  self->_redraw();
}

void ActivityLogScreen::_redraw() {
  empty_->setVisible(entries_.isEmpty());
  clearLayout(rows_);
  for (int i = 0; i < entries_.size(); ++i) {
    if (i > 0) rows_->addWidget(report_parts::divider());
    rows_->addWidget(_row(entries_.at(i)));
  }
}

QWidget* ActivityLogScreen::_row(const ActivityLogEntry& entry) {
  auto* row = new QWidget;
  row->setObjectName(QStringLiteral("logRow"));
  auto* layout = new QHBoxLayout(row);
  layout->setContentsMargins(0, 8, 0, 8);
  layout->setSpacing(8);

  auto* time = textLabel(localTimeText(entry.createdAt), 11, 400, QStringLiteral("faint"));
  time->setObjectName(QStringLiteral("logTime"));
  time->setFixedWidth(150);
  time->setWordWrap(true);
  layout->addWidget(time);

  auto* actor = textLabel(entry.actorName, 13, 500);
  actor->setObjectName(QStringLiteral("logActor"));
  actor->setFixedWidth(120);
  actor->setWordWrap(true);
  layout->addWidget(actor);

  auto* action = textLabel(activityActionText(entry.action), 13, 400, QStringLiteral("accent"));
  action->setObjectName(QStringLiteral("logAction"));
  action->setToolTip(entry.action);
  action->setFixedWidth(150);
  action->setWordWrap(true);
  layout->addWidget(action);

  auto* detail = new ElidedLabel(entry.terminalId.value_or(QString()) + ' ' +
                                 entry.metadata.value_or(QString()));
  detail->setObjectName(QStringLiteral("logDetail"));
  QFont font = detail->font();
  font.setPixelSize(12);
  detail->setFont(font);
  setStyleProperty(detail, "tone", QStringLiteral("faint"));
  layout->addWidget(detail, 1);
  return row;
}
