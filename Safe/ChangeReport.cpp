// Safe log: what changed in the System folder, the Windows folder and C:\ since the boot check
// last listed them in C:\KEEPORA\Keepora.sys, written to C:\KEEPORA\Keepora.txt and opened in
// Notepad.
//
// The listing is read once and its paths, in upper case, sorted once. Each folder is then read in
// one pass, and each file it lists is looked up among the recorded paths: that gives both the
// sizes the listing's lines are checked against (in listing order) and the files added since.
// Only a recorded file no folder listed (a deleted one) is looked for on its own, so the report
// costs about as much as listing the folders and sorting their names.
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
  for (; first != last; ++first)
    *first = static_cast<char>(std::toupper(static_cast<unsigned char>(*first)));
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

// The listing's lines in order, each with its path in upper case (a view into a copy of the
// listing in upper case) and, once the folders have been read, the size of the file it names.
struct Recorded {
  RecordLine line;
  std::string_view upper;
  std::optional<uint64_t> size;  // the file's size now, when a folder listed it
};

struct Listing {
  std::string upperText;
  std::vector<Recorded> lines;
  std::vector<uint32_t> byPath;  // indexes of lines, in the order of their upper-case paths

  explicit Listing(const std::string& text) : upperText(text) {
    UpperInPlace(upperText.data(), upperText.data() + upperText.size());
    ForEachLine(text, [&](std::string_view line) {
      Recorded r{SplitRecordLine(line), {}, std::nullopt};
      r.upper =
          std::string_view(upperText).substr(r.line.path.data() - text.data(), r.line.path.size());
      lines.push_back(r);
    });
    byPath.resize(lines.size());
    for (uint32_t i = 0; i < byPath.size(); ++i) byPath[i] = i;
    std::sort(byPath.begin(), byPath.end(),
              [&](uint32_t a, uint32_t b) { return lines[a].upper < lines[b].upper; });
  }

  // The lines whose path is upperPath, as a range of byPath.
  std::pair<std::vector<uint32_t>::const_iterator, std::vector<uint32_t>::const_iterator> Find(
      std::string_view upperPath) const {
    auto first =
        std::lower_bound(byPath.begin(), byPath.end(), upperPath,
                         [&](uint32_t i, std::string_view path) { return lines[i].upper < path; });
    auto last = first;
    while (last != byPath.end() && lines[*last].upper == upperPath) ++last;
    return {first, last};
  }
};

// One pass over each folder: every listed file's size goes to the listing's lines that name it
// (by its long or its short path), and the files no line names, in the form the boot check
// writes them, are the added ones.
std::vector<std::string> ReadFolders(SafeApp& app, Listing& listing,
                                     const std::vector<std::string>& folders, bool shortPaths) {
  std::vector<std::string> added;
  std::string longPath, shortPath, upper;
  for (const std::string& folder : folders) {
    app.Step("new files in " + folder, [&] {
      std::string longPrefix = folder;
      std::string shortPrefix = folder;
      if (auto shortFolder = app.machine.files().ShortPathOf(folder)) shortPrefix = *shortFolder;
      for (std::string* prefix : {&longPrefix, &shortPrefix})
        if (prefix->empty() || prefix->back() != '\\') *prefix += '\\';
      ForEachFolderFile(app, folder, [&](const platform::FileInfo& file) {
        longPath.assign(longPrefix).append(file.name);
        shortPath.assign(shortPrefix).append(file.shortName.empty() ? file.name : file.shortName);
        bool named = false;
        for (const std::string* path : {&longPath, &shortPath}) {
          upper.assign(*path);
          UpperInPlace(upper.data(), upper.data() + upper.size());
          auto [first, last] = listing.Find(upper);
          for (auto it = first; it != last; ++it) listing.lines[*it].size = file.size;
          if (path == (shortPaths ? &shortPath : &longPath)) named = first != last;
        }
        if (!named) added.push_back(shortPaths ? shortPath : longPath);
        app.ui.DoEvents();
      });
    });
  }
  return added;
}

// The size check: one line per recorded file whose size changed or that is gone, in the
// listing's order. A file the folders did not list is looked for on its own. Returns the number
// of "Deleted:  " lines.
long long CheckSizes(SafeApp& app, Report& report, const Listing& listing, bool& reported) {
  platform::FileSystem& files = app.machine.files();
  long long deleted = 0;
  for (const Recorded& recorded : listing.lines) {
    const RecordLine& record = recorded.line;
    if (record.hasSize && recorded.size) {
      if (std::to_string(*recorded.size) != record.size) {
        report.Line("Changed:  " + std::string(record.path));
        reported = true;
      }
      app.ui.DoEvents();
      continue;
    }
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
  }
  return deleted;
}

}  // namespace

void WriteChangeReport(SafeApp& app) {
  app.Step("show the wait window", [&] {
    app.ui.SetPointer(platform::Pointer::Hourglass);
    app.Form2.visible = true;
    app.ui.Show(app.Form2);
    SetTopmost(app, app.Form2, -1);
  });

  const std::vector<std::string> folders = {app.SystemDirectory, app.WindowsDirectory, "C:\\"};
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
  std::vector<std::string> added;
  if (listingRead) {
    Listing lines(listing);
    added = ReadFolders(app, lines, folders, shortPaths);
    deleted = CheckSizes(app, report, lines, reported);
  }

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
  app.Step("new files", [&] {
    for (const std::string& path : added) {
      report.Line("Added:  " + path);
      reported = true;
    }
  });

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
