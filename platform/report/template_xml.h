// Template files: <KxReport version="1"> in UTF-8 XML. Reading refuses what
// is not exactly such a template (other roots, versions, unknown elements or
// attributes, a DOCTYPE, bad numbers, files over 16 MB) with
// "<file>:<line>:<column>: <reason>"; writing is canonical, so a template
// loaded and saved again is byte-identical.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

#include "report/template.h"

namespace report {

// Parses template XML (UTF-8); fileName only names the place in errors.
// Raises rtl::Exception "<file>:<line>:<column>: <reason>".
ReportTemplate ParseTemplate(std::string_view utf8, const std::string& fileName);
// Reads a template file (UTF-8, or Windows-1252 when not valid UTF-8).
ReportTemplate LoadTemplate(const std::filesystem::path& path);
// The canonical XML of a template (UTF-8).
std::string WriteTemplate(const ReportTemplate& tpl);
// Writes the template file atomically.
void SaveTemplate(const ReportTemplate& tpl, const std::filesystem::path& path);

}  // namespace report
