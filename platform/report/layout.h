// Laying a template out into pages. Order: ReportTitle and PageHeader on
// the first page; each MasterData row followed by its DetailData bands
// (each over its own rows), after the last row the band's Footer; Summary;
// PageFooter at the foot of every page, PageHeader at the top of every
// further one. A band that does not fit above the page footer ends the page
// (footer, new page, header, band); StartNewPage forces it; a stretching
// band grows to its tallest stretched memo; a band taller than an empty
// page is clipped, so layout always ends. A master with DetailData bands is
// walked with its controls enabled so linked details follow it; others go
// through ds::ForEachRecord. TotalPages# costs a second pass.
#pragma once

#include "report/prepared.h"

namespace report {

class Report;

// Prepares report's template over its datasets: opens the datasets used
// (OpenDataSource), lays the pages out, then puts every dataset back on its
// record (masters first) and closes those whose CloseDataSource is set, also
// after an error. Raises "Band '<name>': dataset '<Ds>' not found" for a
// band whose dataset is unknown, disabled or empty.
PreparedReport LayoutReport(Report& report);

}  // namespace report
