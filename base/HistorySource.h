#pragma once
#include <QString>

// Who and what writes the history's entries: the program (window or command
// line) and its version, the operating-system user and the host are the
// process's; the operation is what the front end says the user asked for.
class CHistorySource {
public:
    // Set once by each executable's main().
    static void SetProgram(const QString& program);
    static QString Program();
    static QString Version();
    static QString OsUser();
    static QString Host();

    // The front end's name for the operation under way: the window's button
    // ("Import", "Update From Device") or the command line's command ("cards
    // import"). A label on this thread wins over the process's; without
    // either, the store operation's own name is taken.
    static void SetProcessLabel(const QString& label);
    static QString Label();

    // Names the operations of this thread while it lives (innermost wins).
    class Scope {
    public:
        explicit Scope(const QString& label);
        ~Scope();
        Scope(const Scope&) = delete;
        Scope& operator=(const Scope&) = delete;

    private:
        QString m_outer;
    };
};
