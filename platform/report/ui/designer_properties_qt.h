// The designer's property panel in text form: the rows an object or a band
// shows, and setting one of them back from the text the user typed. Numbers
// are written and read with the program's FormatSettings.
#pragma once

#include <QString>
#include <vector>

#include "report/template.h"

namespace report {

// One row of the property panel.
struct PropertyRow {
  QString Name;
  QString Value;
};

// The rows of an object (those of its kind) and of a band.
std::vector<PropertyRow> ObjectProperties(const ReportObject& object);
std::vector<PropertyRow> BandProperties(const Band& band);
// Sets one property from text; raises rtl::Exception on a bad value, leaving the object as it was.
void SetObjectProperty(ReportObject& object, const QString& name, const QString& value);
void SetBandProperty(Band& band, const QString& name, const QString& value);

}  // namespace report
