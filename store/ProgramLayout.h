#pragma once
#include <QString>

// Lays out a program directory: DB/Kestrovane.db made from the schema when no
// database file is there yet (an existing one is never touched), config/,
// Devices/UpdateTo/, Devices/UpdateFrom/ and Resources/UI/ with the pictures
// copied from picturesDir when given. Returns an empty text or what failed.
QString LayoutProgramDir(const QString& dir, const QString& schemaPath,
                         const QString& picturesDir = QString());

// Creates a database file from a file of SQL statements. Returns an empty text or what failed.
QString CreateDatabaseFromSchema(const QString& dbPath, const QString& schemaPath);

// The shared files of an installed program: share/kestrovane beside the folder of
// the executable (/usr/share/kestrovane for /usr/bin/kestrovane), holding
// schema.sql and Resources/UI/.
QString SharedDataDir();

// Where a user's program directory goes when the executable's own folder holds
// none: $XDG_DATA_HOME/Kestrovane, by default ~/.local/share/Kestrovane.
QString UserProgramDir();

// Picks the program directory the window and the command line work in and points
// GetProgramDir at it:
//   - `requested` (their --dir option) when given;
//   - else the executable's own folder when it holds DB/ (a build, an unpacked copy);
//   - else UserProgramDir().
// A chosen folder that holds DB/ is used as it is. A missing one is made from
// SharedDataDir(): laid out beside it and renamed into place, so a failure
// leaves nothing behind. One that exists empty, or holding only its config
// folder (settings prepared for a service), is laid out in place, its DB folder
// last, and keeps those settings. Returns an empty text, or one message for the
// user.
QString ResolveProgramDir(const QString& requested = QString());
