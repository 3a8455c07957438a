/*
 * Sends the free desktop functions to one shared DesktopServices object kept under a mutex, and
 * makes a RecordingDesktop on first use when none was installed. GetOpenFolderItem turns a list of
 * type names into dialog filters by looking each name up among the registered file types before it
 * asks the services. RecordingDesktop logs each call as a line of text and answers the open dialog
 * from a queue.
 */
#include "platform/core/desktop.h"

#include <mutex>

#include "platform/core/filetype.h"
#include "platform/core/folderitem.h"
#include "platform/core/text.h"

namespace platform {

namespace {

// Guards services; every read and swap of the pointer happens under this lock.
std::mutex services_mutex;
std::shared_ptr<DesktopServices> services;

// The services in force; recording ones are made on first use when none were installed, so
// that code run without a desktop never shows anything.
std::shared_ptr<DesktopServices> Current() {
  std::lock_guard lock(services_mutex);
  if (!services) services = std::make_shared<RecordingDesktop>();
  return services;
}

// Trims blanks and tabs from each part and drops empty ones, so "Vidarno/Film;" gives only
// "Vidarno/Film", and " .film, .mov" split on ";," gives ".film" and ".mov".
std::vector<std::string> SplitList(std::string_view s, std::string_view separators) {
  std::vector<std::string> parts;
  size_t from = 0;
  // Using <= lets a last part after the final separator be read; an empty text gives an empty part
  // that is dropped, so the result is empty.
  while (from <= s.size()) {
    size_t to = s.find_first_of(separators, from);
    if (to == std::string_view::npos) to = s.size();
    std::string_view part = s.substr(from, to - from);
    while (!part.empty() && (part.front() == ' ' || part.front() == '\t')) part.remove_prefix(1);
    while (!part.empty() && (part.back() == ' ' || part.back() == '\t')) part.remove_suffix(1);
    if (!part.empty()) parts.emplace_back(part);
    from = to + 1;
  }
  return parts;
}

}  // namespace

// The returned value is null when nothing was installed and Current had not yet run; installing
// null makes the next call create a fresh RecordingDesktop.
std::shared_ptr<DesktopServices> SetDesktopServices(std::shared_ptr<DesktopServices> replacement) {
  std::lock_guard lock(services_mutex);
  auto previous = std::move(services);
  services = std::move(replacement);
  return previous;
}

std::shared_ptr<DesktopServices> Desktop() { return Current(); }

void MsgBox(const std::string& text) { Current()->MsgBox(text); }
void Beep() { Current()->Beep(); }
void ShowURL(const std::string& address) { Current()->ShowURL(address); }
void Quit(int code) { Current()->Quit(code); }

std::shared_ptr<FolderItem> GetOpenFolderItem(const std::string& typeList) {
  const auto registered = RegisteredFileTypes();
  std::vector<FileFilter> filters;
  // Filters follow the order of typeList; a name with no registered match is skipped, and break
  // keeps only the first match in registration order.
  for (const auto& name : SplitList(typeList, ";")) {
    for (const auto& type : registered) {
      if (TextEquals(type.name, name)) {
        filters.push_back(FileFilter{name, SplitList(type.extensions, ";,")});
        break;
      }
    }
  }
  // Hold the services for the length of the dialog, even should they be replaced meanwhile.
  const auto current = Current();
  return current->GetOpenFolderItem(filters);
}

void RecordingDesktop::MsgBox(const std::string& text) { calls.push_back("MsgBox: " + text); }
void RecordingDesktop::Beep() { calls.emplace_back("Beep"); }
void RecordingDesktop::ShowURL(const std::string& address) { calls.push_back("ShowURL: " + address); }
void RecordingDesktop::Quit(int code) { calls.push_back("Quit: " + std::to_string(code)); }

std::shared_ptr<FolderItem> RecordingDesktop::GetOpenFolderItem(const std::vector<FileFilter>& filters) {
  std::string call = "Open:";
  for (size_t i = 0; i < filters.size(); ++i) {
    call += i == 0 ? " " : "; ";
    call += filters[i].name + " (";
    for (size_t k = 0; k < filters[i].extensions.size(); ++k) {
      if (k > 0) call += ' ';
      call += filters[i].extensions[k];
    }
    call += ')';
  }
  calls.push_back(call);
  // An empty queue answers null, which callers read as a cancel.
  if (open_answers.empty()) return nullptr;
  auto answer = open_answers.front();
  open_answers.erase(open_answers.begin());
  return answer;
}

void RecordingDesktop::ShowPointer() {
  calls.emplace_back("ShowPointer");
  // The guard keeps the count from dropping below zero when shows outnumber hides.
  if (pointer_hides > 0) --pointer_hides;
}

void RecordingDesktop::HidePointer() {
  calls.emplace_back("HidePointer");
  ++pointer_hides;
}

}  // namespace platform
