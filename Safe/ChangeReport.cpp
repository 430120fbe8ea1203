// Safe log: what changed in the System folder, the Windows folder and C:\ since the boot check
// last listed them in C:\KEEPORA\Keepora.sys, written to C:\KEEPORA\Keepora.txt and opened in
// Notepad.
//
// The listing is read once. Its lines are checked against the files in listing order; then the
// recorded paths, in upper case, are sorted once, and each listed file is looked up among them,
// so the report costs about as much as listing the folders, however many files they hold.
#include <algorithm>
#include <cctype>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "Safe/Stages.h"
#include "common/FileOperations.h"
#include "common/GeneralApi.h"
#include "common/Getuse.h"
#include "common/Registry.h"
#include "common/Settings.h"
#include "platform/FileSystem.h"
#include "platform/Text.h"

namespace keepora::safe {

namespace {

namespace key = settings::key;
namespace section = settings::section;

constexpr const char* kListingFile = "C:\\KEEPORA\\Keepora.sys";
constexpr const char* kReportFile = "C:\\KEEPORA\\Keepora.txt";

std::string Setting(SafeApp& app, const char* sectionName, const char* keyName) {
  return ReadProfileText(app, settings::kFile, sectionName, keyName);
}

// [Log] Count as a number: an empty or non-numeric value counts as 0.
long long RecordedCount(const std::string& text) {
  const size_t first = text.find_first_not_of(' ');
  if (first == std::string::npos) return 0;
  const std::string digits = text.substr(first, text.find_last_not_of(' ') - first + 1);
  if (digits.empty() || digits.size() > 18 ||
      !std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; }))
    return 0;
  return std::stoll(digits);
}

void UpperInPlace(char* first, char* last) {
  for (; first != last; ++first) *first = platform::AsciiUpper(*first);
}

// One line of the listing: the path, and the size after the last comma (a size never holds one,
// a file name may).
struct RecordLine {
  std::string_view path;
  std::string_view size;
  bool hasSize = false;
};

RecordLine SplitRecordLine(std::string_view line) {
  const size_t comma = line.rfind(',');
  if (comma == std::string_view::npos) return {line, {}, false};
  return {line.substr(0, comma), line.substr(comma + 1), true};
}

// Calls visit for each line of the text that is not empty, without its line end.
template <class Visit>
void ForEachLine(std::string_view text, Visit visit) {
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find('\n', start);
    if (end == std::string_view::npos) end = text.size();
    std::string_view line = text.substr(start, end - start);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    if (!line.empty()) visit(line);
    start = end + 1;
  }
}

class Report {
 public:
  explicit Report(SafeApp& app) : app_(app) {}

  void Open() {
    if (platform::Status opened =
            writer_.Open(app_.machine.files(), app_.machine.clock(), kReportFile);
        !opened)
      FailStep("cannot create the report: " + opened.error().message);
  }
  void Line(std::string_view text) {
    if (!writer_.IsOpen()) return;
    std::string line(text);
    line += "\r\n";
    if (platform::Status written = writer_.Write(line); !written)
      FailStep("cannot write the report: " + written.error().message);
  }
  void Close() {
    if (!writer_.IsOpen()) return;
    if (platform::Status closed = writer_.Commit(); !closed)
      FailStep("cannot close the report: " + closed.error().message);
  }

 private:
  SafeApp& app_;
  platform::FileWriter writer_;
};

// The size check: one line per recorded file whose size changed or that is gone. Returns the
// number of "Deleted:  " lines.
long long CheckSizes(SafeApp& app, Report& report, std::string_view listing, bool& reported) {
  platform::FileSystem& files = app.machine.files();
  long long deleted = 0;
  ForEachLine(listing, [&](std::string_view line) {
    const RecordLine record = SplitRecordLine(line);
    const std::string path(record.path);
    const bool tested = app.Step("check " + path, [&] {
      if (!record.hasSize) FailStep("no size recorded");
      std::optional<uint64_t> size;
      if (auto info = files.Stat(path); info && !info->isDirectory())
        size = info->size;
      else if (FileExists(app, path))
        size = FileLen(app, path);
      if (size) {
        if (std::to_string(*size) != record.size) {
          report.Line("Changed:  " + path);
          reported = true;
        }
      } else if (DirSearch(app, path).empty()) {
        report.Line("Deleted:  " + path);
        ++deleted;
        reported = true;
      }
    });
    if (!tested) app.Step("report " + path, [&] { report.Line("Error Reading:  " + path); });
    app.ui.DoEvents();
  });
  return deleted;
}

// The path of each file listed in a folder, built as the boot check builds its listing lines.
template <class Visit>
void ForEachListedPath(SafeApp& app, const std::string& folder, bool shortPaths, Visit visit) {
  std::string prefix = folder;
  if (shortPaths) {
    if (auto shortFolder = app.machine.files().ShortPathOf(folder)) prefix = *shortFolder;
  }
  if (prefix.empty() || prefix.back() != '\\') prefix += '\\';
  std::string path;
  ForEachFolderFile(app, folder, [&](const platform::FileInfo& file) {
    path.assign(prefix);
    path += shortPaths && !file.shortName.empty() ? file.shortName : file.name;
    visit(path);
    app.ui.DoEvents();
  });
}

}  // namespace

void WriteChangeReport(SafeApp& app) {
  app.Step("show the wait window", [&] {
    app.ui.SetPointer(platform::Pointer::Hourglass);
    app.Form2.visible = true;
    app.ui.Show(app.Form2);
    SetTopmost(app, app.Form2, -1);
  });

  const std::string folders[] = {app.SystemDirectory, app.WindowsDirectory, "C:\\"};
  bool shortPaths = false;
  app.Step("read ShortName",
           [&] { shortPaths = Setting(app, section::kSystemCheck, key::kShortName) == "1"; });
  std::string recordedCount;
  app.Step("read Count", [&] { recordedCount = Setting(app, section::kLog, key::kLogCount); });

  Report report(app);
  app.Step("open the report", [&] {
    report.Open();
    report.Line("Your last successful boot to Windows was on " +
                Setting(app, section::kLog, key::kLogDate));
    report.Line("at " + Setting(app, section::kLog, key::kLogTime) + " since then:");
    report.Line("");
  });

  // The listing, read whole once; a listing that is missing or cannot be read is said so, and
  // the report goes on without it.
  std::string listing;
  bool listingRead =
      app.Step("read the listing", [&] { listing = ReadTextFile(app, kListingFile); });
  if (!listingRead)
    app.Step("report the listing",
             [&] { report.Line(std::string("Error Reading:  ") + kListingFile); });

  bool reported = false;
  long long deleted = 0;
  if (listingRead) deleted = CheckSizes(app, report, listing, reported);

  app.Step("count check", [&] {
    long long total = 0;
    for (const std::string& folder : folders)
      total += static_cast<long long>(CountFolderFiles(app, folder));
    const long long recorded = RecordedCount(recordedCount);
    if (total > recorded) {
      const long long added = total - recorded;
      report.Line("");
      report.Line(added == 1 ? std::string("1 file has been added")
                             : std::to_string(added) + " files have been added");
      reported = true;
    } else if (total < recorded) {
      report.Line(deleted < 2 ? std::string("1 file has been deleted")
                              : std::to_string(deleted) + " files have been deleted");
      reported = true;
    }
  });

  // New files: each listed file that no recorded path names, ignoring case. Without a listing
  // every file would be new, which tells the user nothing: the lines are left out.
  if (listingRead) {
    app.Step("new files", [&] {
      UpperInPlace(listing.data(), listing.data() + listing.size());
      std::vector<std::string_view> recorded;
      ForEachLine(listing, [&](std::string_view line) {
        recorded.push_back(SplitRecordLine(line).path);
        app.ui.DoEvents();
      });
      std::sort(recorded.begin(), recorded.end());
      std::string upper;
      for (const std::string& folder : folders) {
        app.Step("new files in " + folder, [&] {
          ForEachListedPath(app, folder, shortPaths, [&](const std::string& path) {
            upper = path;
            UpperInPlace(upper.data(), upper.data() + upper.size());
            if (std::binary_search(recorded.begin(), recorded.end(), std::string_view(upper)))
              return;
            report.Line("Added:  " + path);
            reported = true;
          });
        });
      }
    });
  }

  app.Step("end the report", [&] {
    report.Line("");
    if (!reported) {
      report.Line("No files poled have been changed, added, or deleted");
      report.Line("    since your last successful boot.");
    }
    report.Line("Keepora 2001 has reviewed " + recordedCount + " files");
    report.Line("End of report " + app.TodayText() + ", " + app.TimeText());
    report.Close();
  });

  app.Step("hide the wait window", [&] {
    SetTopmost(app, app.Form2, 0);
    app.ui.Hide(app.Form2);
    app.Form2.visible = false;
  });
  app.Step("open the report in Notepad", [&] {
    StartProgram(app, app.WindowsDirectory + "\\Notepad.exe C:\\Keepora\\Keepora.txt",
                 platform::kShowNormalFocus);
  });
  app.ui.SetPointer(platform::Pointer::Default);
  app.EndProgram();
}

}  // namespace keepora::safe
