#pragma once

#include <stdexcept>
#include <string>

namespace platform {

// Raised wherever a missing object is used: a nil record, element, file or control.
class NilObjectException : public std::runtime_error {
 public:
  explicit NilObjectException(const std::string& what = "Nil object") : std::runtime_error(what) {}
};

// Raised by XmlDocument::LoadXml for text that is not well-formed XML.
class XmlException : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Raised by Dictionary::Value for a key it does not hold.
class KeyNotFoundException : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

}  // namespace platform
