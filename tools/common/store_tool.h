// What the store inspectors share: numbers and directive lines of their readable
// sources, and the command line of a tool that checks an image file, optionally
// lists it, or writes one from a source.
#pragma once

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <functional>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include "read_file.h"

namespace tooltext {

// A whole word as a number (decimal, 0x hex, 0 octal) no larger than limit.
inline bool ParseNumber(const std::string& word, unsigned long limit, unsigned long* out) {
  if (word.empty() || word[0] == '-' || word[0] == '+') return false;
  std::size_t used = 0;
  try {
    *out = std::stoul(word, &used, 0);
  } catch (...) {
    return false;
  }
  return used == word.size() && *out <= limit;
}

// One directive line of a source: the first word and the words after it.
struct SourceLine {
  int number = 0;
  std::string directive;
  std::vector<std::string> args;
  std::string rest;  // the text after the directive, as written
};

// Calls `each` for every line that is not blank or a '#' comment; stops at the first
// false and returns it.
inline bool ForEachSourceLine(const std::string& text, const std::function<bool(const SourceLine&)>& each) {
  std::istringstream lines(text);
  std::string line;
  SourceLine l;
  while (std::getline(lines, line)) {
    ++l.number;
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.empty() || line[0] == '#') continue;
    const std::size_t blank = line.find(' ');
    l.directive = line.substr(0, blank);
    l.rest = blank == std::string::npos ? "" : line.substr(blank + 1);
    l.args.clear();
    std::istringstream words(l.rest);
    for (std::string w; words >> w;) l.args.push_back(w);
    if (!each(l)) return false;
  }
  return true;
}

// The command line of a store tool:
//   NAME [--list] IMAGE         check (exit 0 sound, 1 broken), listing when asked
//   NAME --write SOURCE IMAGE   write an image from a source (exit 0, refusedSourceExit when refused)
struct StoreTool {
  const char* name;
  const char* usage;
  // Prints the summary line (after the contents when `list`) of an image and returns
  // its problems, one a line; none when it is sound.
  std::function<std::string(const std::string& path, const std::vector<std::uint8_t>& image, bool list)> check;
  // An image from a source; false with the reason.
  std::function<bool(const std::string& source, std::vector<std::uint8_t>* image, std::string* error)> build;
  int refusedSourceExit = 2;  // exit status when `build` refuses the source
};

inline int RunStoreTool(const StoreTool& tool, int argc, char** argv) {
  bool list = false, write = false;
  std::vector<const char*> paths;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--help") == 0 || std::strcmp(argv[i], "-h") == 0) {
      std::cout << tool.usage;
      return 0;
    }
    if (std::strcmp(argv[i], "--list") == 0) {
      list = true;
    } else if (std::strcmp(argv[i], "--write") == 0) {
      write = true;
    } else if (argv[i][0] == '-') {
      std::cerr << tool.usage;
      return 2;
    } else {
      paths.push_back(argv[i]);
    }
  }
  if (write ? (list || paths.size() != 2) : paths.size() != 1) {
    std::cerr << tool.usage;
    return 2;
  }
  std::string bytes, why;
  if (!ReadWholeFile(paths[0], &bytes, &why)) {
    std::cerr << tool.name << ": cannot read " << paths[0] << ": " << why << '\n';
    return 2;
  }
  if (!write) {
    const std::string problems = tool.check(paths[0], std::vector<std::uint8_t>(bytes.begin(), bytes.end()), list);
    std::cout << (problems.empty() ? "ok\n" : problems);
    return problems.empty() ? 0 : 1;
  }
  std::vector<std::uint8_t> image;
  if (!tool.build(bytes, &image, &why)) {
    std::cerr << tool.name << ": " << paths[0] << ": " << why << '\n';
    return tool.refusedSourceExit;
  }
  std::ofstream out(paths[1], std::ios::binary);
  out.write(reinterpret_cast<const char*>(image.data()), static_cast<std::streamsize>(image.size()));
  out.close();
  if (!out) {
    std::cerr << tool.name << ": cannot write " << paths[1] << '\n';
    std::remove(paths[1]);
    return 2;
  }
  return 0;
}

}  // namespace tooltext
