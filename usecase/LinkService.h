#pragma once
#include <QString>

// The window's device link: started with the window, the invitation every
// period, and the status line's word on a link turned off in the settings.
class CLinkService {
public:
    // Starts the control core and, unless the settings turn it off, the
    // link. The message of a start that failed, or empty.
    static QString Start();
    // Sends the invitation, where the link runs.
    static void Announce();
    // What the status line says of the link: empty while it runs.
    static QString Status();
};
