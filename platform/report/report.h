// Report: one report as a program uses it. It holds a template, the report
// datasets templates may name, the variables (part of the template), the
// prepared pages and the settings its windows need (settings file and its
// provider, start folders, picture-name resolver). Preparing compiles the
// template's expressions on an engine of the report's own, never the
// program's, so a report prepared inside a running script leaves it alone.
// Windows come from report::State().Ui(); preparing ends before any shows.
#pragma once

#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "dataset/component.h"
#include "report/prepared.h"
#include "report/template.h"
#include "script/engine.h"

namespace report {

class ReportDataSet;
class TextMeasurer;

class Report : public ds::TComponent {
 public:
  explicit Report(ds::TComponent* owner = nullptr);
  ~Report() override;
  std::string ClassName() const override { return "Report"; }

  // ---- template ----
  // The template being used or designed.
  ReportTemplate& Template() { return template_; }
  const ReportTemplate& Template() const { return template_; }
  // The template's file name (empty for a new report); the designer saves under it.
  const std::string& FileName() const { return fileName_; }
  void SetFileName(std::string fileName) { fileName_ = std::move(fileName); }
  // Loads a template and takes its file name; false (nothing changed) when the
  // file does not exist; a damaged file raises and leaves the report as it was.
  bool LoadFromFile(const std::filesystem::path& path);
  // Saves the template (atomically) under path.
  void SaveToFile(const std::filesystem::path& path) const;
  // An empty report: one empty A4 page with 10 mm margins, no bands, no
  // variables, no file name, no prepared pages. The dataset list stays.
  void Clear();
  // Set for a new report whose name may belong to an existing file: the
  // designer's first save over an existing file asks "Replace <file>?" (No
  // keeps both). Clear and LoadFromFile reset it.
  bool ConfirmReplace = false;

  // ---- variables and datasets ----
  // The template's variables.
  ReportVariables& Variables() { return template_.Variables; }
  // The report datasets templates can name, in the order added.
  const std::vector<ReportDataSet*>& DataSets() const { return dataSets_; }
  // Adds a report dataset (once); it leaves the list when it is freed.
  void AddDataSet(ReportDataSet* dataSet);
  // Removes a report dataset from the list.
  void RemoveDataSet(ReportDataSet* dataSet);
  // The listed report dataset of that user name, ignoring case; nullptr when none.
  ReportDataSet* FindDataSet(std::string_view userName) const;

  // ---- preparing and showing ----
  // Lays the template out over the datasets into Prepared(), replacing the
  // pages there; raises on an error (the pages are then empty). Datasets are
  // opened and closed as their report datasets say, also after an error.
  void PrepareReport();
  // The prepared pages.
  PreparedReport& Prepared() { return prepared_; }
  const PreparedReport& Prepared() const { return prepared_; }
  // Forgets the prepared pages.
  void ClearPrepared();
  // Whether the prepared pages came from a file (they cannot be prepared again).
  bool PreparedFromFile() const { return preparedFromFile_; }
  // Prepares, then shows the pages in the preview.
  void ShowReport();
  // Shows the prepared pages in the preview.
  void ShowPreparedReport();
  // Opens the designer on the template.
  void DesignReport();

  // ---- prepared files and export ----
  // Loads prepared pages; false (nothing changed) when the file does not
  // exist; a damaged file raises.
  bool LoadPreparedReport(const std::filesystem::path& path);
  // Saves the prepared pages; refuses to replace a template:
  // "File '<name>' is a report template and is not replaced".
  void SavePreparedReport(const std::filesystem::path& path) const;
  // Writes the prepared pages as PDF through the installed windows.
  void ExportPdf(const std::string& fileName);

  // ---- settings of the windows ----
  // The settings file the windows keep their state in (empty: none).
  const std::string& IniFile() const { return iniFile_; }
  void SetIniFile(std::string fileName) { iniFile_ = std::move(fileName); }
  // Opens IniFile() for the windows; empty: the windows keep no state.
  script::IniFileProvider IniFileProvider;
  // The folder the preview's load, save and export dialogs start in.
  std::string PreviewFolder;
  // The file name (without extension) the preview's PDF export offers;
  // empty, or a name that is no plain file name: none.
  std::string ExportName;
  // The folder the designer's open and save dialogs start in.
  std::string DesignerFolder;
  // Turns a picture's file name as written into the path to read; empty: as written.
  std::function<std::string(const std::string&)> PictureNameResolver;
  // The measurer preparing uses; nullptr (default): State().Measurer().
  void SetMeasurer(TextMeasurer* measurer) { measurer_ = measurer; }
  TextMeasurer& Measurer() const;

  // ---- internals shared with the binder and the layout ----
  // The report's own script engine.
  script::PascalEngine& Engine() { return *engine_; }
  // Drops a freed report dataset from the list.
  void Notification(ds::TComponent* component, ds::TOperation operation) override;

 private:
  ReportTemplate template_;
  std::string fileName_;
  std::vector<ReportDataSet*> dataSets_;
  PreparedReport prepared_;
  bool preparedFromFile_ = false;
  std::string iniFile_;
  TextMeasurer* measurer_ = nullptr;
  std::unique_ptr<script::PascalEngine> engine_;
};

}  // namespace report
