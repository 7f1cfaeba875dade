#pragma once

// How a child's command line is formed on Windows. These rules are pure
// text, so they are built and tested on every platform; only
// win32/process.cpp uses them for real.

#include <string>
#include <vector>

#include "argument_list.h"

namespace resweld::platform::win32 {

// One element quoted so that the Microsoft C runtime's parser gives it back
// unchanged: bare when it is not empty and holds no blank, tab, line feed,
// vertical tab or double quote; otherwise in double quotes, with every run
// of backslashes before a quote or the closing quote doubled and each
// embedded quote escaped.
std::string quote_argument(const std::string& arg);

// The command line of a program: argv[0] and each argument, all quoted,
// joined by single blanks.
std::string command_line(const std::string& program, const argument_list& args);

// A batch file is run by cmd.exe, which reads its command line by rules of
// its own: `shell /d /s /c ""batch_file" args"`. Arguments with blanks,
// tabs or the separators , ; = ( ) are quoted as for quote_argument.
// Fails with use_error when the file's name or an argument holds a
// character that cmd.exe would act on even inside quotes or whose
// treatment differs between versions: % ! ^ & | < > " CR LF.
std::string batch_command_line(const std::string& shell, const std::string& batch_file,
                               const argument_list& args);

// Whether cmd.exe must run `file`: its name ends in ".bat" or ".cmd".
bool is_batch_file(const std::string& file);

// The file names that _spawnvp tries for `program`, in its order: the name
// itself (relative to the working directory), then the name in each entry
// of the ";"-separated `path_value`. A name with an extension is tried as
// it is; one without is tried with ".com", ".exe", ".bat" and ".cmd"
// appended, never bare. A name with a directory part is not searched for.
std::vector<std::string> search_order(const std::string& program, const std::string& path_value);

}  // namespace resweld::platform::win32
