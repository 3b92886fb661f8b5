// Fuzz target: the report's file readers and its memo binder. The first
// byte picks the reader: 0 a template (parsed, written, parsed again and
// compared, then prepared over a small dataset), 1 a prepared-report file
// (parsed, written and compared), 2 a memo text (compiled and filled).
// Refusals (rtl::Exception) are expected; a crash, a sanitizer report, a
// write that does not read back equal, another exception or a hang is a
// finding.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>

#include "dataset/mem_dataset.h"
#include "report/binder.h"
#include "report/prepared_xml.h"
#include "report/report.h"
#include "report/report_dataset.h"
#include "report/template_xml.h"
#include "rtl/exceptions.h"

namespace {

struct FuzzReport {
  FuzzReport() {
    values.SetName("Messwerte");
    values.FieldDefs().Add("Messwertnr", ds::ftInteger);
    values.FieldDefs().Add("Regelparameter", ds::ftFloat);
    values.Open();
    for (int i = 1; i <= 3; ++i) values.AppendRecord({rtl::Variant(i), rtl::Variant(i * 0.5)});
    link.SetDataSet(&values);
    link.UserName = "Messwerte";
    rep.AddDataSet(&link);
  }
  ds::TMemDataSet values;
  report::ReportDataSet link;
  report::Report rep;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  static FuzzReport* fixture = new FuzzReport();  // kept for the whole run
  const std::string text(reinterpret_cast<const char*>(data) + 1, size - 1);
  try {
    switch (data[0] % 3) {
      case 0: {
        const report::ReportTemplate t = report::ParseTemplate(text, "f.fr3");
        const std::string written = report::WriteTemplate(t);
        if (report::WriteTemplate(report::ParseTemplate(written, "w.fr3")) != written) std::abort();
        fixture->rep.Template() = t;
        try {
          fixture->rep.PrepareReport();
        } catch (const rtl::Exception&) {
        }
        break;
      }
      case 1: {
        const report::PreparedReport r = report::ParsePreparedReport(text, "f.fr3");
        const std::string written = report::WritePreparedReport(r);
        if (report::WritePreparedReport(report::ParsePreparedReport(written, "w.fr3")) != written) std::abort();
        break;
      }
      default: {
        report::MemoBinder binder(fixture->rep);
        report::ReportObject memo;
        memo.Text = text;
        memo.Format = "0.00";
        binder.Text(binder.Compile(memo), {1, 2, 3});
        break;
      }
    }
  } catch (const rtl::Exception&) {
  }
  return 0;
}
