#pragma once

#include <QString>

class QFile;

// The ways a finished file can take a name without replacing a file of that name, each one step
// that fails when the name exists: a rename that refuses to replace (most local file systems), a
// hard link and then the temporary name removed (NFS refuses the rename flag), or an empty file
// made exclusively and then replaced (neither; only there can the empty file be seen a moment).
enum class NameClaim { Rename, Link, Placeholder };

// Gives the file temporary (in folder) the first free name of name + suffix, name-1 + suffix,
// name-2 + suffix, ..., trying the ways from method on until the file system takes one. Writers
// in other threads or programs sharing the folder never get the same name. Returns the path, or
// an empty path (errno set) when the file cannot be named.
QString claimFreeName(const QString& temporary, const QString& folder, const QString& name, const QString& suffix,
                      NameClaim method = NameClaim::Rename);

// Makes and opens for writing a new hidden file in folder, named after name and suffix with a
// random part, for a file that takes its real name once it is complete. False when the folder
// takes no new file.
bool openTemporary(QFile& file, const QString& folder, const QString& name, const QString& suffix);
