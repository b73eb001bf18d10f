/*
 * Tests the export helpers on their own: the file name made of fixed words, a five-digit number
 * and .TXT, the random number stream and its reseeding, WriteExportFile with its ExportOutcome of
 * ok, reason and path, the failure message's encoding, and the choice of export folder. NumberOf
 * recovers the number from a written name, so tests can check which numbers were used. Tests that
 * count or compare drawn numbers call ReseedExportNumbers first.
 */
#include "app/window/export.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <set>
#include <vector>

#include "tests/app/qt/app_test_support.h"

namespace tieba {
namespace {

namespace fs = std::filesystem;
using testing::ReadFileBytes;
using testing::TempHome;

// Lists every entry, folders included, sorted so the order is the same on every run.
std::vector<fs::path> FilesIn(const fs::path& folder) {
  std::vector<fs::path> files;
  for (const auto& entry : fs::directory_iterator(folder)) files.push_back(entry.path());
  std::sort(files.begin(), files.end());
  return files;
}

// The number in a file name written by the export, or -1.
int NumberOf(const fs::path& file) {
  const std::string name = file.filename().string();
  const std::string prefix = ExportFileName(0).substr(0, ExportFileName(0).size() - 5);
  // A match is the prefix, five digits and ".TXT", 9 bytes more than the prefix; with 12 bytes of
  // fixed words that is 21 bytes.
  if (name.size() != prefix.size() + 9 || name.compare(0, prefix.size(), prefix) != 0) return -1;
  if (name.compare(name.size() - 4, 4, ".TXT") != 0) return -1;
  return std::stoi(name.substr(prefix.size(), 5));
}

void WriteFile(const fs::path& path, const std::string& bytes) {
  // Binary mode writes the bytes unchanged on every platform.
  std::ofstream(path, std::ios::binary) << bytes;
}

TEST(ExportTest, FileNameIsTheFixedWordsTheNumberAndTXT) {
  EXPECT_EQ(ExportFileName(12345), "\u83B7\u53D6\u7ED3\u679C12345.TXT");  // 获取结果
  EXPECT_EQ(NumberOf(ExportFileName(11111)), 11111);
}

TEST(ExportTest, NumbersCoverTheRangeWithBothEnds) {
  ReseedExportNumbers();
  // Each bound starts at the opposite end, so the first draw sets both.
  int low = kExportNumberMax, high = kExportNumberMin;
  // 300000 draws over the 11112 values from 11111 to 22222 give about 27 per value if spread
  // evenly, so both ends should appear.
  for (int i = 0; i < 300000; ++i) {
    const int n = NextExportNumber();
    ASSERT_GE(n, 11111);
    ASSERT_LE(n, 22222);
    low = std::min(low, n);
    high = std::max(high, n);
  }
  EXPECT_EQ(low, 11111);
  EXPECT_EQ(high, 22222);
}

TEST(ExportTest, ReseedsWithinOneMillisecondStillDiffer) {
  // Reseeds in a tight loop land many times in the same millisecond; each must
  // start its own sequence.
  std::set<std::vector<int>> sequences;
  for (int i = 0; i < 50; ++i) {
    ReseedExportNumbers();
    std::vector<int> drawn;
    // Six draws per reseed; 50 distinct sequences mean no two reseeds repeated a stream.
    for (int k = 0; k < 6; ++k) drawn.push_back(NextExportNumber());
    sequences.insert(drawn);
  }
  EXPECT_EQ(sequences.size(), 50u);
}

TEST(ExportTest, WritesExactlyTheBytesOfTheText) {
  const std::string cases[] = {
      "abc \r\nd \r\n",                               // the 10 bytes of two names
      "",                                             // an empty box: 0 bytes
      "\xD5\xC5\xC8\xFD \r\n@\xC0\xEE\xCB\xC4 \r\n",  // "张三", "@李四": two bytes each
  };
  for (const auto& content : cases) {
    SCOPED_TRACE(content);
    TempHome home;
    // The folder is passed in, so no desktop is needed.
    const ExportOutcome result = WriteExportFile(home.Path().string(), content);
    ASSERT_TRUE(result.ok) << result.reason;
    EXPECT_TRUE(result.reason.empty());
    const std::vector<fs::path> files = FilesIn(home.Path());
    ASSERT_EQ(files.size(), 1u);
    EXPECT_EQ(files[0].string(), result.path);
    EXPECT_NE(NumberOf(files[0]), -1);
    // A size equal to the text's shows that no line endings were translated; the empty case gives
    // a 0-byte file.
    EXPECT_EQ(fs::file_size(files[0]), content.size());
    EXPECT_EQ(ReadFileBytes(files[0]), content);
  }
}

TEST(ExportTest, NeverReplacesAFileAndDrawsAnotherNumberWhenTaken) {
  TempHome home;
  // Every odd number is taken.
  for (int n = kExportNumberMin; n <= kExportNumberMax; n += 2) {
    WriteFile(home.Path() / ExportFileName(n), "old");
  }
  ReseedExportNumbers();
  for (int i = 0; i < 20; ++i) {
    const ExportOutcome result = WriteExportFile(home.Path().string(), "new " + std::to_string(i));
    ASSERT_TRUE(result.ok) << result.reason;
    // Every odd name exists, so a draw that lands on one has to be replaced by another, leaving
    // only even numbers written.
    EXPECT_EQ(NumberOf(result.path) % 2, 0);
  }
  int old = 0, fresh = 0;
  for (const auto& file : FilesIn(home.Path())) {
    (NumberOf(file) % 2 == 1 ? old : fresh)++;
    if (NumberOf(file) % 2 == 1) {
      EXPECT_EQ(ReadFileBytes(file), "old");
    }
  }
  // Odd numbers from 11111 to 22221: (22221 - 11111) / 2 + 1 = 5556, each still holding "old".
  EXPECT_EQ(old, 5556);
  EXPECT_EQ(fresh, 20);
}

TEST(ExportTest, FailsWithAReasonWhenEveryNameIsTakenOrTheFolderCannotHoldFiles) {
  TempHome home;
  const fs::path full = home.Path() / "full";
  fs::create_directory(full);
  // Fills every name in the range, so no number is left to draw.
  for (int n = kExportNumberMin; n <= kExportNumberMax; ++n)
    WriteFile(full / ExportFileName(n), "");
  const fs::path file = home.Path() / "plain-file";
  WriteFile(file, "x");

  struct Case {
    const char* what;
    fs::path folder;
  };
  const Case cases[] = {
      {"every name taken", full},
      {"the folder is a file", file},
      {"the folder is missing", home.Path() / "missing"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const ExportOutcome result = WriteExportFile(c.folder.string(), "abc \r\n");
    EXPECT_FALSE(result.ok);
    EXPECT_FALSE(result.reason.empty());
    // Even a failure reports a path inside the folder it tried, which the failure message then
    // names.
    EXPECT_EQ(result.path.rfind(c.folder.string() + "/", 0), 0u) << result.path;
  }
  // Failures must leave the plain file and the empty taken files untouched.
  EXPECT_EQ(ReadFileBytes(file), "x");
  for (const auto& f : FilesIn(full)) ASSERT_EQ(fs::file_size(f), 0u);
}

TEST(ExportTest, FailureMessageNamesThePathAndTheReasonInCodePage936) {
  ExportOutcome result;
  // The path is given in UTF-8; the message is checked for the same path in code page 936 bytes.
  result.path = "/home/\u5F20/Desktop/\u83B7\u53D6\u7ED3\u679C12345.TXT";  // 张, 获取结果
  result.reason = "Not a directory";
  const Text message = ExportFailureMessage(result);
  EXPECT_NE(message.find("/home/\xD5\xC5/Desktop/\xBB\xF1\xC8\xA1\xBD\xE1\xB9\xFB"
                         "12345.TXT"),
            Text::npos);
  // The reason text is carried into the message unchanged.
  EXPECT_NE(message.find("Not a directory"), Text::npos);
}

TEST(ExportTest, FolderIsTheDesktopOrHomeWhenThereIsNone) {
  {
    TempHome home;
    fs::create_directory(home.Desktop());
    // Each block uses its own TempHome, whose folders ExportFolder is expected to report.
    EXPECT_EQ(fs::path(ExportFolder()), home.Desktop());
  }
  {
    TempHome home;
    EXPECT_EQ(fs::path(ExportFolder()), home.Path());
  }
  {
    // A desktop folder named in the user's folder settings.
    TempHome home;
    fs::create_directories(home.Path() / ".config");
    fs::create_directory(home.Path() / "Schreibtisch");
    // The user-dirs file names the desktop relative to $HOME, which is expected to resolve to the
    // TempHome.
    WriteFile(home.Path() / ".config" / "user-dirs.dirs",
              "XDG_DESKTOP_DIR=\"$HOME/Schreibtisch\"\n");
    EXPECT_EQ(fs::path(ExportFolder()), home.Path() / "Schreibtisch");
  }
  {
    // Something that is there but no folder is not replaced by home: the
    // export then fails where the user can see it.
    TempHome home;
    WriteFile(home.Desktop(), "not a folder");
    EXPECT_EQ(fs::path(ExportFolder()), home.Desktop());
  }
}

}  // namespace
}  // namespace tieba
