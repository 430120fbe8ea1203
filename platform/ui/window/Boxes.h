// The standard boxes in the Windows 9x manner: the message box with its icon and button set, the
// input box, and the file-open dialog that browses the machine's drives (never the host's).
// Each can be answered by the user (Ask) or by pressing its widgets from a script.
#pragma once

#include <QDialog>
#include <QPushButton>
#include <optional>
#include <string>
#include <vector>

#include "platform/ui/UserInterface.h"
#include "platform/ui/window/Frame.h"

class QLineEdit;
class QListWidget;
class QComboBox;
class QToolButton;
class QTreeWidget;

namespace keepora::platform {

class FileSystem;

class MessageBoxWindow : public FrameWindow {
 public:
  MessageBoxWindow(const std::string& text, Buttons buttons, Icon icon, const std::string& caption);
  // Runs the box until the user answers.
  Answer Ask();
  QPushButton* ButtonFor(Answer answer) const;
  std::optional<Answer> answer() const { return answer_; }

 private:
  std::vector<std::pair<Answer, QPushButton*>> buttons_;
  std::optional<Answer> answer_;
};

class InputBoxWindow : public FrameWindow {
 public:
  InputBoxWindow(const std::string& prompt, const std::string& caption,
                 const std::string& defaultText);
  std::optional<std::string> Ask();
  QLineEdit* edit() const { return edit_; }
  QPushButton* ok() const { return ok_; }
  QPushButton* cancel() const { return cancel_; }
  // After OK: the text; after Cancel or the close box: nothing.
  std::optional<std::string> result() const { return result_; }
  bool answered() const { return answered_; }

 private:
  QLineEdit* edit_;
  QPushButton* ok_;
  QPushButton* cancel_;
  std::optional<std::string> result_;
  bool answered_ = false;
};

// The Open dialog as Windows 98 lays it out: "Look in" (the drives and the folders down to the
// one shown), a toolbar (up one level, new folder, list, details), the folder's contents in
// columns with their small pictures, "File name", "Files of type", Open and Cancel. It starts
// with the keyboard in "File name"; Backspace in the list goes up one level.
class FileDialogWindow : public FrameWindow {
 public:
  // filter: "Text (*.txt)|*.txt|All files (*.*)|*.*". files: the machine's drives.
  FileDialogWindow(const std::string& title, const std::string& filter, const FileSystem* files,
                   std::string folder = "C:\\");
  FileDialogAnswer Ask();
  // Shows a folder of the machine ("C:\WINDOWS").
  void Browse(const std::string& folder);
  const std::string& folder() const { return folder_; }
  QLineEdit* nameEdit() const { return name_; }
  QComboBox* lookIn() const { return lookIn_; }
  QListWidget* list() const { return list_; }
  QTreeWidget* details() const { return details_; }
  QToolButton* upButton() const { return up_; }
  QToolButton* detailsButton() const { return detailsButton_; }
  QPushButton* open() const { return open_; }
  QPushButton* cancel() const { return cancel_; }
  std::optional<FileDialogAnswer> result() const { return result_; }

 private:
  void Accept();
  void Enter(const std::string& name, bool folder);
  void UpOneLevel();
  void ShowDetails(bool details);
  std::vector<std::string> Patterns() const;
  bool eventFilter(QObject* watched, QEvent* event) override;

  const FileSystem* files_;
  std::string folder_;
  std::vector<std::pair<std::string, std::string>> filters_;  // label, patterns
  QComboBox* lookIn_;
  QToolButton* up_;
  QToolButton* newFolder_;
  QToolButton* listButton_;
  QToolButton* detailsButton_;
  QListWidget* list_;
  QTreeWidget* details_;
  QLineEdit* name_;
  QComboBox* types_;
  QPushButton* open_;
  QPushButton* cancel_;
  std::optional<FileDialogAnswer> result_;
};

// A button's text ("OK", "&Yes", …).
const char* AnswerText(Answer answer);

}  // namespace keepora::platform
