#pragma once
#include <QApplication>

// The application object: prepares the platform and runs the main window
// modally for the whole life of the program.
class CKestrovaneApp : public QApplication {
    Q_OBJECT
public:
    CKestrovaneApp(int& argc, char** argv);
    // Runs the main window; returns the exit status when it has closed, or at
    // once with a failure status when the core could not start.
    int InitInstance();
    // Tells why the program cannot start (on standard error, and in a box where a
    // screen can show one); returns the exit status.
    int ReportStartFailure(const QString& message);
};
