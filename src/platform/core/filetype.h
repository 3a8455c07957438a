#pragma once

// File types and their registration with the platform. On Linux the registration feeds the
// open-file dialog's filters; the desktop's own association of *.film comes from the installed
// shared-mime-info package and .desktop entry.

#include <memory>
#include <string>
#include <vector>

namespace platform {

class FileType {
 public:
  FileType() = default;
  ~FileType();

  // Each setter first withdraws the type's registration, if it has one.
  const std::string& Name() const { return name_; }
  void Name(const std::string& v);
  const std::string& Extensions() const { return extensions_; }
  void Extensions(const std::string& v);
  const std::string& MacType() const { return mac_type_; }
  void MacType(const std::string& v);
  const std::string& MacCreator() const { return mac_creator_; }
  void MacCreator(const std::string& v);

  // The conversion to text: registers the type unless it is registered, and gives its name.
  std::string ToText();
  bool Registered() const { return registered_; }

 private:
  void Unregister();
  std::string name_, extensions_, mac_type_, mac_creator_;
  bool registered_ = false;
};

struct RegisteredFileType {
  std::string name, extensions, mac_type, mac_creator;
};

// The registered types, in registration order.
std::vector<RegisteredFileType> RegisteredFileTypes();

}  // namespace platform
