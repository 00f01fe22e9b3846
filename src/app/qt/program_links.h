// The addresses behind the program's links, kept in this one place: the home
// page (the Homepage command, the about box, the help window) and the
// download. The program has no site yet, so both open the README installed
// with it, as a local file; there is no e-mail address to link to.
#pragma once

#include <string>

namespace fw {

struct ProgramLinks {
  std::string home_page;          // a URL
  std::string home_page_caption;  // what a link to it shows
  std::string download;           // a URL
};

ProgramLinks Links();

// The README to open: <exe_dir>/../share/doc/framewell/README.md when it
// exists (an installed program), else the README of the source tree the
// program was built from.
std::string ReadmePath(const std::string& exe_dir);

// The text the e-mail lines of the about box and the help window show in
// place of an address.
inline constexpr const char* kNoEmailText = "не указан";

}  // namespace fw
