/*
 * Writes the results to a new file named by a random number. WriteExportFile appends a separator
 * to the folder when it lacks one. It then draws numbers from the one shared generator until
 * export_seam::CreateNewFile makes a file under a free name. It stops at any other failure, and
 * gives up after kNameTries taken names.
 */
#include "app/window/export.h"

#include <chrono>
#include <random>

#include "app/window/export_seam.h"
#include "text/codepage.h"

namespace tieba {

namespace {

// How many numbers an export tries before it gives up on finding a free name.
constexpr int kNameTries = 200;

// A function-local static, so every caller shares one generator; unless ReseedExportNumbers runs,
// it keeps its default seed and repeats the same numbers each run.
std::mt19937& Generator() {
  static std::mt19937 generator;
  return generator;
}

}  // namespace

void ReseedExportNumbers() {
  static std::uint32_t reseeds = 0;
  const auto ticks = std::chrono::duration_cast<std::chrono::milliseconds>(
                         std::chrono::steady_clock::now().time_since_epoch())
                         .count();
  const auto t = static_cast<std::uint64_t>(ticks);
  std::seed_seq seed{static_cast<std::uint32_t>(t), static_cast<std::uint32_t>(t >> 32), ++reseeds};
  Generator().seed(seed);
}

int NextExportNumber() {
  std::uniform_int_distribution<int> numbers(kExportNumberMin, kExportNumberMax);
  return numbers(Generator());
}

std::string ExportFileName(int n) {
  return "获取结果" + std::to_string(n) + ".TXT";
}

ExportOutcome WriteExportFile(const std::string& folder, std::string_view content) {
  ExportOutcome result;
  std::string base = folder;
  // An empty folder gets no separator, leaving a bare relative name; "C:\Desktop" becomes
  // "C:\Desktop\".
  if (!base.empty() && !export_seam::IsPathSeparator(base.back())) {
    base.push_back(export_seam::kPathSeparator);
  }
  for (int attempt = 0; attempt < kNameTries; ++attempt) {
    result.path = base + ExportFileName(NextExportNumber());
    switch (export_seam::CreateNewFile(result.path, content, &result.reason)) {
      case export_seam::CreateOutcome::kCreated:
        result.ok = true;
        result.reason.clear();
        return result;
      case export_seam::CreateOutcome::kNameTaken:
        continue;
      // Keeps the reason CreateNewFile wrote.
      case export_seam::CreateOutcome::kFailed:
        return result;
    }
  }
  result.reason = export_seam::NameTakenReason();
  return result;
}

Text ExportFailureMessage(const ExportOutcome& result) {
  // "导出失败，结果未保存：" (export failed, the results were not saved:)
  const Text heading =
      "\xB5\xBC\xB3\xF6\xCA\xA7\xB0\xDC\xA3\xAC\xBD\xE1\xB9\xFB\xCE\xB4\xB1\xA3\xB4\xE6\xA3\xBA";
  return heading + "\r\n" + Utf8ToAnsi(result.path) + "\r\n" + Utf8ToAnsi(result.reason);
}

}  // namespace tieba
