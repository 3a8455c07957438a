#pragma once

// The catalogue document's walk: turns the catalogue text into movie records and enters each in
// the window's dictionary by its id. It touches no window, so it can be tested and fuzzed alone.
//
// Runs on its caller's thread and yields to the other threads after every child of the root.

#include <memory>
#include <string>
#include <vector>

#include "platform/core/dictionary.h"
#include "platform/core/folderitem.h"
#include "records/vodmovie.h"

// One record per `movie` child of a `movies` root, in document order; each is read with folder
// (nil allowed) and entered into dict under its id, the later of equal ids winning. dict is made
// when the first record needs it. A root of another name gives the empty list. Malformed text
// raises XmlException; a failure of the record reader passes out unchanged, and the records
// entered before it stay in dict.
std::vector<std::shared_ptr<VODMovie>> WalkCatalogue(
    const std::string& text, const std::shared_ptr<platform::FolderItem>& folder,
    std::shared_ptr<platform::Dictionary<std::shared_ptr<VODMovie>>>& dict);
