#pragma once

// The desktop's associations of link schemes with programs, as the XDG specifications
// keep them: desktop entries in the "applications" folders of the data folders, and the
// chosen defaults in "mimeapps.list" files. Folders come from the XDG_* variables of the
// environment (with the specifications' defaults), read at each call.

#include <optional>

#include <QString>

namespace quillbarge::platform::xdg {

// The desktop entry (its file name) that opens links of this scheme for the current user:
// the user's or the system's chosen default, else any installed entry that declares the
// scheme. Nothing when no installed entry handles it. Reads a few small files only.
std::optional<QString> schemeHandler(const QString& scheme);

// Makes `program` the current user's handler of links of this scheme when that is missing:
// writes the desktop entry `entryName` (it starts the program with the link as its one
// argument) in the user's applications folder when it is absent or names another program,
// and makes it the default for the scheme in the user's mimeapps.list unless the user
// chose another program there. In mimeapps.list only that one line is added or brought
// up to date; every other line stays byte for byte, and a file that exists but cannot be
// read is never replaced. False, with a console line, when a file cannot be read or
// written.
bool registerSchemeHandler(const QString& scheme, const QString& entryName, const QString& program,
                           const QString& displayName);

}  // namespace quillbarge::platform::xdg
