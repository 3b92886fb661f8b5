// DbNavigator: a private link keeps the buttons' enabled state current.
#include "app/models/db_navigator_qt.h"

#include <QHBoxLayout>
#include <QStyle>
#include <QToolButton>

#include "dataset/dataset.h"

namespace station {

// Turns clicks into dataset moves and keeps the buttons in step with the dataset. The link's
// notifications all lead to UpdateButtons, which recomputes every enabled state from the dataset
// instead of tracking changes. A click goes through BtnClick, which runs BeforeAction, acts on the
// dataset and updates the buttons again. The enum value of a button is also its index in buttons_,
// so the enum, the table of looks and the array must keep one order.
class DbNavigator::Link : public ds::TDataLink {
 public:
  explicit Link(DbNavigator& owner) : owner_(owner) {}

 protected:
  void ActiveChanged() override { owner_.UpdateButtons(); }
  void EditingChanged() override { owner_.UpdateButtons(); }
  void DataSetChanged() override { owner_.UpdateButtons(); }

 private:
  DbNavigator& owner_;
};

DbNavigator::DbNavigator(QWidget* parent) : QWidget(parent), link_(std::make_unique<Link>(*this)) {
  struct ButtonLook {
    const char* name;
    const char* hint;
    QStyle::StandardPixmap icon;
  };
  // The position in this table becomes the TNavigateBtn value below, so entry 2, "Next", is
  // nbNext. Reordering it alone would give buttons the wrong action.
  static constexpr std::array<ButtonLook, 5> kLooks{{
      {"First", "Erster Datensatz", QStyle::SP_MediaSkipBackward},
      {"Prior", "Voriger Datensatz", QStyle::SP_MediaSeekBackward},
      {"Next", "Nächster Datensatz", QStyle::SP_MediaSeekForward},
      {"Last", "Letzter Datensatz", QStyle::SP_MediaSkipForward},
      {"Refresh", "Daten aktualisieren", QStyle::SP_BrowserReload},
  }};
  auto* layout = new QHBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  for (std::size_t i = 0; i < kLooks.size(); ++i) {
    auto* button = new QToolButton(this);
    button->setObjectName(QLatin1String(kLooks[i].name));
    button->setToolTip(QString::fromUtf8(kLooks[i].hint));
    button->setIcon(style()->standardIcon(kLooks[i].icon));
    const auto which = static_cast<TNavigateBtn>(i);
    connect(button, &QToolButton::clicked, this, [this, which] { BtnClick(which); });
    layout->addWidget(button);
    buttons_[i] = button;
  }
  // Without a source yet, this disables all the buttons.
  UpdateButtons();
}

// Defined here because unique_ptr needs the complete Link class to delete it, and the header only
// declares it.
DbNavigator::~DbNavigator() = default;

void DbNavigator::SetDataSource(ds::TDataSource* source) {
  link_->SetDataSource(source);
  UpdateButtons();
}

ds::TDataSource* DbNavigator::DataSource() const { return link_->DataSource(); }

QToolButton* DbNavigator::Button(TNavigateBtn button) const { return buttons_[static_cast<std::size_t>(button)]; }

void DbNavigator::BtnClick(TNavigateBtn button) {
  // Runs even when no dataset is open. An exception leaves here before the dataset is touched.
  if (BeforeAction) BeforeAction(button);
  // Fetched after BeforeAction, so a source changed by the callback is the one acted on.
  ds::TDataSet* dataSet = link_->DataSet();
  if (dataSet == nullptr || !link_->Active()) return;
  switch (button) {
    case TNavigateBtn::nbFirst: dataSet->First(); break;
    case TNavigateBtn::nbPrior: dataSet->Prior(); break;
    case TNavigateBtn::nbNext: dataSet->Next(); break;
    case TNavigateBtn::nbLast: dataSet->Last(); break;
    case TNavigateBtn::nbRefresh: dataSet->Refresh(); break;
  }
  UpdateButtons();
}

void DbNavigator::UpdateButtons() {
  ds::TDataSet* dataSet = link_->DataSet();
  const bool active = link_->Active() && dataSet != nullptr;
  // Refresh is offered only outside editing, while the move buttons depend on position alone.
  const bool browsing = active && !link_->Editing();
  // The test of active comes first, so Bof and Eof are not called on a null dataset.
  const bool atStart = !active || dataSet->Bof();
  const bool atEnd = !active || dataSet->Eof();
  Button(TNavigateBtn::nbFirst)->setEnabled(active && !atStart);
  Button(TNavigateBtn::nbPrior)->setEnabled(active && !atStart);
  Button(TNavigateBtn::nbNext)->setEnabled(active && !atEnd);
  Button(TNavigateBtn::nbLast)->setEnabled(active && !atEnd);
  Button(TNavigateBtn::nbRefresh)->setEnabled(browsing);
}

}  // namespace station
