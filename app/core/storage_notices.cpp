// The bridge from the storage engine's notice hook to the log.
#include "app/core/storage_notices.h"

#include <string>

#include "db/storage/engine_state.h"
#include "kxlib/log/kxlib_logging.h"

namespace station {

void InstallStorageNotices() {
  db::State().ErrorNotice = [](const std::string& message) { kx::LogSchreiben("ErrInfo", message); };
}

}  // namespace station
