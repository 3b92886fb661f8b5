// The defaults of a new order; see order_defaults.h.
#include "app/core/order_defaults.h"

#include <cstdint>

#include "kxlib/settings/settings.h"

namespace station {

// Fills the current record from the table kNeuerAuftragDefaults, one settings read and one field
// write per row, where the row's Kind picks both the reader and the setter.
void NeuerAuftragVorbelegen(ds::TDataSet& auftraege) {
  constexpr const char* kSection = "SYSTEMPARAMETER";
  for (const NeuerAuftragDefault& d : kNeuerAuftragDefaults) {
    ds::TField& field = auftraege.FieldByName(d.Field);
    switch (d.Kind) {
      case DefaultKind::Text: field.SetAsString(kx::ReadKXSIniString(kSection, d.Key, d.Text, 0)); break;
      case DefaultKind::Integer:
        // Number is a double for every kind; integer rows hold whole values such as 20 or 1000, so
        // the cast loses nothing.
        field.SetAsInteger(kx::ReadKXSIniInteger(kSection, d.Key, static_cast<std::int32_t>(d.Number), 0));
        break;
      case DefaultKind::Float: field.SetAsFloat(kx::ReadKXSIniFloat(kSection, d.Key, d.Number, 0)); break;
    }
  }
}

}  // namespace station
