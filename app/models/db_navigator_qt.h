// DbNavigator: buttons that move or refresh the dataset of a data source:
// first, prior, next, last, refresh. BeforeAction runs first; raising in it
// stops the action. Buttons are enabled by the position (Bof, Eof) and state.
#pragma once

#include <QWidget>
#include <array>
#include <functional>

#include "dataset/data_link.h"

class QToolButton;

namespace station {

// The navigator's buttons, in their order.
enum class TNavigateBtn { nbFirst, nbPrior, nbNext, nbLast, nbRefresh };

class DbNavigator : public QWidget {
  Q_OBJECT
 public:
  explicit DbNavigator(QWidget* parent = nullptr);
  ~DbNavigator() override;
  // The source whose dataset moves.
  void SetDataSource(ds::TDataSource* source);
  ds::TDataSource* DataSource() const;
  // The button of `button` (objectNames "First", "Prior", "Next", "Last", "Refresh").
  QToolButton* Button(TNavigateBtn button) const;
  // Runs BeforeAction, then the button's action on the dataset.
  void BtnClick(TNavigateBtn button);
  // Called before each button's action; raising stops it.
  std::function<void(TNavigateBtn)> BeforeAction;

 private:
  class Link;
  void UpdateButtons();

  std::unique_ptr<Link> link_;
  std::array<QToolButton*, 5> buttons_{};
};

}  // namespace station
