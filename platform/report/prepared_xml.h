// Prepared-report files: <KxPreparedReport version="1">, pages and items in
// UTF-8 XML with images in base64. Read and written like templates (see
// template_xml.h): the same refusals and error form, canonical writing.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

#include "report/prepared.h"

namespace report {

// Parses prepared-report XML (UTF-8); fileName only names the place in errors.
PreparedReport ParsePreparedReport(std::string_view utf8, const std::string& fileName);
// Reads a prepared-report file.
PreparedReport LoadPreparedReport(const std::filesystem::path& path);
// The canonical XML of prepared pages (UTF-8).
std::string WritePreparedReport(const PreparedReport& rep);
// Writes the prepared-report file atomically.
void SavePreparedReport(const PreparedReport& rep, const std::filesystem::path& path);

}  // namespace report
