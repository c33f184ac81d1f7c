// SPDX-License-Identifier: MIT
// Which files SaveLog may write: the SaveLogAccess setting, in the syntax of Firebird's
// ExternalFileAccess, read from tevrak.conf beside the module each time the module is loaded.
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
  // What no setting lets SaveLog write: files directly in these folders (the modules' own), and
  // these files (the tevrak.conf that each of them reads, where its links lead); both as
  // platform::ComparablePath makes them.
  std::vector<std::string> protectedFolders;
  std::vector<std::string> protectedFiles;
};

// The setting from the text of a tevrak.conf: lines that are blank, a comment (`#` to the end of
// the line, also after a setting) or `SaveLogAccess = <value>`, the name in any case; the last
// one counts. A relative folder is taken from `confFolder`; a folder that does not exist allows
// nothing. Anything else in the file (another line, a value that is none of the three forms, a
// byte-order mark other than UTF-8's) makes the whole setting None: a setting meant to restrict
// never opens everything by mistake.
LogAccess ParseLogAccess(std::string_view confText, const std::string& confFolder);

// The setting of a module in `moduleFolder`, from its tevrak.conf, with that folder and the
// module folders of the same server (UDF and plugins/udr) protected: Full when there is no entry
// of that name, None when there is one that cannot be read as a settings file (a dangling link, a
// folder, a file that cannot be read or is larger than a settings file is). Relative folders are
// taken from the folder of the file's real path.
LogAccess ReadLogAccess(const std::string& moduleFolder) noexcept;

// The setting of this module, read when it was loaded.
const LogAccess& LoadedLogAccess() noexcept;

// Whether `realPath` (a real, absolute path) lies inside the real folder `folder`.
bool IsInsideFolder(const std::string& realPath, const std::string& folder);

}  // namespace tevrak
