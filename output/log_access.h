// Which files SaveLog may write: the SaveLogAccess setting, in the syntax of Firebird's
// ExternalFileAccess, read once from tevrak.conf beside the module when the module is loaded.
//
//   SaveLogAccess = Full                      any file (the default, also without tevrak.conf)
//   SaveLogAccess = None                      no file at all
//   SaveLogAccess = Restrict <folder>[;<folder>...]
//                                             only files inside those folders, links resolved
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace tevrak {

struct LogAccess {
  enum class Mode { Full, None, Restrict };
  Mode mode = Mode::Full;
  std::vector<std::string> folders;  // for Restrict: the folders' real paths
};

// The setting from the text of a tevrak.conf: `Name = value` lines, `#` to the end of a line a
// comment, names in any case; the last SaveLogAccess counts. A relative folder is taken from
// `confFolder`; a folder that does not exist allows nothing. A value that is none of the three
// forms is None: a setting meant to restrict never opens everything by mistake.
LogAccess ParseLogAccess(std::string_view confText, const std::string& confFolder);

// Reads `<folder>/tevrak.conf`; Full when there is no such file, None when it cannot be read.
LogAccess ReadLogAccess(const std::string& folder) noexcept;

// The setting of this module, read when it was loaded.
const LogAccess& LoadedLogAccess() noexcept;

// Whether `realPath` (a real, absolute path) lies inside the real folder `folder`.
bool IsInsideFolder(const std::string& realPath, const std::string& folder);

}  // namespace tevrak
