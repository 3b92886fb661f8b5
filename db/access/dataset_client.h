// IUlvoDatasetClient: what the session, the database component and the
// database manager need of a dataset on a table. The dataset of the access
// layer implements it; until then only tests do. Kept small on purpose:
// it holds the calls these classes make and nothing more.
#pragma once

#include <string>

namespace db {

class IUlvoDatasetClient {
 public:
  virtual ~IUlvoDatasetClient() = default;

  // The dataset holds its table in memory (decides a folder database's store).
  virtual bool InMemory() const = 0;
  virtual bool Active() const = 0;
  // The ReadOnly setter: closes an open dataset first, then stores value.
  virtual void SetReadOnly(bool value) = 0;
  // Makes the dataset inactive.
  virtual void CloseDataset() = 0;
  // An active dataset closes (releasing its hold on the database); an
  // inactive one leaves the database's list.
  virtual void DisconnectFromDatabase() = 0;
  virtual const std::string& SessionName() const = 0;
  virtual void SetSessionName(const std::string& value) = 0;
};

}  // namespace db
