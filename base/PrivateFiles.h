#pragma once
#include <QString>

// The program's files hold card codes and passwords, so what it makes is for
// its owner alone: directories 0700, files 0600.

// Sets the process's file-creation mask to 077; both front ends call it first
// thing, so the database, its journal files, the settings file, the work
// files and the directories they sit in are made private whoever makes them.
void KeepNewFilesPrivate();

// The files of the program directory that others could read (the directory
// itself, DB/Kestrovane.db with its -wal, -shm and -journal files,
// config/Setting.ini): each is left as it is and named in one log line, once
// per process. Returns the paths named this time.
QStringList ReportWideFileModes(const QString& programDir);
