#pragma once
// The rules of a match read from a JSON file given on a command line: an
// object with any fields of GameplaySettings; fields left out keep their
// construction values.
#include <memory>
#include <string>

class GameplaySettings;

// The record, or null with why (a missing file, broken JSON, an unknown field,
// a wrong type or a value that cannot be played) in error.
std::shared_ptr<GameplaySettings> readRulesFile(const std::string& path, std::string& error);
