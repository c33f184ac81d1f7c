// SPDX-License-Identifier: MIT
// Which files SaveLog may write: the SaveLogAccess setting, in the syntax of Firebird's
// ExternalFileAccess, read from tevrak.conf beside the module each time the module is loaded, and
// how long a call waits for a file that another writer holds.
//
//   SaveLogAccess = Full                      any file (also without tevrak.conf)
//   SaveLogAccess = None                      no file at all
//   SaveLogAccess = Restrict <folder>[;<folder>...]
//                                             only files inside those folders, links resolved
//   SaveLogWait = <milliseconds>              0 (the default, fail at once) to 10000
#pragma once

#include <chrono>
#include <string>
#include <string_view>
#include <vector>

#include "platform/log_file.h"

namespace tevrak {

// The longest wait SaveLogWait may set.
inline constexpr std::chrono::milliseconds kLongestLogWait{10000};

struct LogAccess {
  enum class Mode { Full, None, Restrict };
  // A folder as the rules compare it: its real path and its identity when it was read.
  struct Folder {
    std::string path;
    platform::FileIdentity identity;
  };
  // A name in a folder, as tevrak.conf's link names the file it leads to, whether it exists or not.
  struct Entry {
    platform::FileIdentity folder;
    std::string name;
  };

  Mode mode = Mode::Full;
  std::chrono::milliseconds wait{0};  // how long a call waits for a file another writer holds
  std::vector<Folder> folders;        // for Restrict
  // What no setting lets SaveLog write, by identity, taken when the module was loaded: the files
  // directly in these folders (the modules' own), these files (the files in those folders then,
  // and the tevrak.conf that each module reads, where its links lead), and these names.
  std::vector<platform::FileIdentity> protectedFolders;
  std::vector<platform::FileIdentity> protectedFiles;
  std::vector<Entry> protectedEntries;
};

// The setting from the text of a tevrak.conf: lines that are blank, a comment (`#` at the start
// of a line or after white space, to the end of the line), one `SaveLogAccess = <value>` and at
// most one `SaveLogWait = <milliseconds>`, the names in any case. A relative folder is taken from
// `confFolder`; a folder that does not exist allows nothing. Anything else makes the whole
// setting None: no SaveLogAccess line (an empty file, one of comments only, one caught half
// written), a setting given twice, another line, a value that is none of the forms, a byte-order
// mark other than UTF-8's. A setting meant to restrict never opens everything by mistake.
LogAccess ParseLogAccess(std::string_view confText, const std::string& confFolder);

// The setting of a module in `moduleFolder`, from its tevrak.conf, with that folder and the
// module folders of the same server (UDF and plugins/udr) protected: Full when there is no entry
// of that name, None when there is one that cannot be read whole as a settings file (a dangling
// link, a folder, a file that cannot be read, that changed while it was read, or is larger than a
// settings file is) or that an account other than its owner could have changed
// (platform::OthersMayChange of the file, its folder and the folder of the entry beside the
// module). Relative folders are taken from the folder of the file's real path.
LogAccess ReadLogAccess(const std::string& moduleFolder) noexcept;

// The setting of this module, read when it was loaded.
const LogAccess& LoadedLogAccess() noexcept;

// Whether the path `path` lies inside the folder `folder` (`orIs`: or is that folder), both real,
// absolute paths.
bool IsInsideFolder(const std::string& path, const std::string& folder, bool orIs = false);

}  // namespace tevrak
